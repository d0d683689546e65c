#include "common/lifetime.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/log.h"

namespace kelvaro {

void end_process(int status) {
    std::fflush(stdout);
    std::_Exit(status);
}

std::thread start_thread(const char* name, std::function<void()> body) {
    return std::thread([name, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& error) {
            KELVARO_LOG(LOG_ERR, "%s failed: %s", name, error.what());
            end_process(1);
        }
    });
}

}  // namespace kelvaro
