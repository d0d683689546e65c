#pragma once

#include <utility>

#include "common/clock.h"
#include "common/process.h"
#include "watchdog/firmware_update.h"

namespace kelvaro {

class Watchdog {
public:
    Watchdog(Runner& runner, Clock& clock, UpdateFiles files)
        : runner_(runner), clock_(clock), files_(std::move(files)) {}

    // Checks the daemon every 20 seconds, and returns once it has had to restart it. The supervision script then
    // starts a new watchdog, which gives the new daemon time to bring its web server up.
    // `skip_grace` is for that start: at boot even the process is not looked for during the first cycles.
    void watch(bool skip_grace);

private:
    enum class Check { healthy, restarted };

    Check check_daemon(bool with_probe);
    bool daemon_is_gone();
    bool left_for_update();
    bool probe_http_server();
    void kill_unresponsive_daemon();
    Check start_daemon();

    Runner& runner_;
    Clock& clock_;
    UpdateFiles files_;
};

}  // namespace kelvaro
