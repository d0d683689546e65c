#include "resolver/lease_notice.h"

#include <fcntl.h>

#include <chrono>

#include "common/files.h"
#include "common/unique_fd.h"

namespace kelvaro {

bool send_lease_notice(const std::string& pipe_path, const Mac& client, Ipv4 address) {
    const UniqueFd pipe(::open(pipe_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!pipe) return false;

    const auto now = std::chrono::system_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
    const std::string record = '|' + client.colons() + '|' + address.text() + '|' + std::to_string(now) + '|' + '\0';
    // A pipe takes a record this short whole or not at all, and a full one must not hold up the lease.
    static_cast<void>(write_all(pipe.get(), record));
    return true;
}

}  // namespace kelvaro
