#include "watchdog/watchdog.h"

#include <unistd.h>

#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "watchdog/log_tags.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;

constexpr auto cycle_seconds = 20s;
constexpr int kGraceCycles = 7;

}  // namespace

void Watchdog::watch(bool skip_grace) {
    int grace_count = skip_grace ? kGraceCycles : 0;
    int probe_count = 0;
    for (;;) {
        if (grace_count < kGraceCycles) {
            log_msg(LOG_INFO, kWatchTag, 0, 0, "count = %d", grace_count++);
        } else if (check_daemon(probe_count == kGraceCycles) == Check::restarted) {
            return;
        }
        if (probe_count < kGraceCycles) ++probe_count;
        clock_.pause(cycle_seconds);
    }
}

Watchdog::Check Watchdog::check_daemon(bool with_probe) {
    if (daemon_is_gone()) {
        log_msg(LOG_INFO, kWatchInfoTag, 0, 0, "Kelvaro PID: 0");
        runner_.succeeds({"killall", "kelvaro"});
        if (left_for_update()) check_firmware_update(runner_, files_);
        clock_.pause(1s);
        return start_daemon();
    }
    if (!with_probe || probe_http_server()) return Check::healthy;

    log_msg(LOG_INFO, kWatchInfoTag, 0, 0, "Kelvaro HTTP Server not respond");
    kill_unresponsive_daemon();
    return start_daemon();
}

// Only a daemon that left for an update waits for it: one that died is started again at once. The note is taken first,
// so that an update that ends the watchdog is not tried again by the next one.
bool Watchdog::left_for_update() {
    const bool due = file_exists(files_.update_due);
    if (due) ::unlink(files_.update_due.c_str());
    return due;
}

// A process list that cannot be read is no reason to kill a daemon that may be serving; the probe still judges it.
bool Watchdog::daemon_is_gone() {
    const auto pid = runner_.first_line_of({"pgrep", kDaemonProgram}, 254);
    return pid && leading_int(*pid) == 0;
}

// The daemon answers every request from the loopback address with 404.
bool Watchdog::probe_http_server() {
    const std::string output =
        runner_.output_of({"wget", "--timeout=5", "http://127.0.0.1"}, Output::capture_with_errors).value_or("");
    static_cast<void>(write_all(STDOUT_FILENO, output));
    return contains(output, "HTTP error 404");
}

// A stopped process does not act on the polite signal, and would keep the ports from its successor.
void Watchdog::kill_unresponsive_daemon() {
    runner_.succeeds({"killall", "kelvaro"});
    if (daemon_is_gone()) return;
    clock_.pause(1s);
    runner_.succeeds({"killall", "-9", "kelvaro"});
}

Watchdog::Check Watchdog::start_daemon() {
    runner_.succeeds({"/etc/init.d/kelvaro", "start", "-r"});
    clock_.pause(15s);
    log_msg(LOG_INFO, kWatchTag, 0, 0, "Kelvaro restart done");
    return Check::restarted;
}

}  // namespace kelvaro
