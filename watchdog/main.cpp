// kwatch: keeps the daemon alive, and flashes new firmware while the daemon is down.

#include <unistd.h>

#include <string_view>

#include "common/files.h"
#include "common/paths.h"
#include "watchdog/dnsmasq_repair.h"
#include "watchdog/watch_runner.h"
#include "watchdog/watchdog.h"

int main(int argc, char** argv) {
    using namespace kelvaro;

    const bool skip_grace = argc == 2 && std::string_view(argv[1]) == "-s";
    if (!file_exists(paths::kConfig)) return 1;

    WatchRunner runner;
    SystemClock clock;
    fix_dnsmasq_conf(runner, clock, paths::kDnsmasqConf);

    // Should the fork fail, the supervision script finds no watchdog and tries again.
    if (::fork() != 0) return 0;
    ::setsid();

    Watchdog(runner, clock, UpdateFiles()).watch(skip_grace);
    return 0;
}
