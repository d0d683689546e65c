#include "resolver/resolver.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <optional>

#include "common/files.h"
#include "common/lifetime.h"
#include "common/paths.h"
#include "resolver/lease_notice.h"
#include "resolver/pattern_garden.h"

namespace kelvaro {
namespace {

class ServerRunner final : public SystemRunner {
public:
    explicit ServerRunner(ServerLog log) : log_(log) {}

private:
    void report(Mishap mishap, const std::string& reason) override {
        switch (mishap) {
            case Mishap::not_started: return log_(LOG_ERR, "execvp(): %s", reason.c_str());
            case Mishap::status_lost: return log_(LOG_ERR, "waitpid() failed (%s)", reason.c_str());
            case Mishap::killed: return log_(LOG_DEBUG, "%s", reason.c_str());
        }
    }

    ServerLog log_;
};

struct Extensions {
    explicit Extensions(ServerLog server_log) : log(server_log), runner(server_log), garden(runner, server_log) {}

    ServerLog log;
    ServerRunner runner;
    PatternGarden garden;
    pid_t server = 0;
};

// The server has nowhere to keep this for us. It has one thread.
std::optional<Extensions> extensions;

// No exception may unwind through the server's C. The only one to expect is a lack of memory.
template <typename Hook>
void run_hook(Hook hook) {
    try {
        hook(extensions.value());
    } catch (const std::exception&) {
        end_process(1);
    }
}

Ipv4 ipv4_at(const void* bytes) {
    std::uint32_t network_order = 0;
    std::memcpy(&network_order, bytes, sizeof network_order);
    return Ipv4(ntohl(network_order));
}

Mac mac_at(const void* bytes) {
    Mac::Octets octets{};
    std::memcpy(octets.data(), bytes, octets.size());
    return Mac(octets);
}

}  // namespace

extern "C" void kelvaro_resolver_start(ServerLog log) {
    extensions.emplace(log);
    run_hook([](Extensions& self) {
        self.garden.hook_chains();
        self.garden.load_whitelist_patterns(read_file(paths::kWhitelist).value_or(""));
    });
    // The server is about to close every descriptor, and the C library would go on logging to that number.
    ::closelog();
}

extern "C" void kelvaro_resolver_ready() {
    run_hook([](Extensions& self) { self.server = ::getpid(); });
    ::mkfifo(paths::kLeaseFifo, 0666);
}

extern "C" void kelvaro_resolver_answer_starts() {
    run_hook([](Extensions& self) { self.garden.on_answer_starts(); });
}

extern "C" void kelvaro_resolver_answer(const char* question, const void* address) {
    run_hook([=](Extensions& self) { self.garden.on_answer(question, ipv4_at(address)); });
}

extern "C" void kelvaro_resolver_answered() {
    run_hook([](Extensions& self) {
        if (::getpid() == self.server) {
            self.garden.on_answered();
        } else {
            self.garden.on_answered_in_child();
        }
    });
}

extern "C" void kelvaro_resolver_lease(const void* hardware_address, const void* address) {
    run_hook([=](Extensions& self) {
        if (!send_lease_notice(paths::kLeaseFifo, mac_at(hardware_address), ipv4_at(address))) {
            self.log(LOG_ERR, "CAN'T OPEN DNSMASQ FIFO");
        }
    });
}

}  // namespace kelvaro
