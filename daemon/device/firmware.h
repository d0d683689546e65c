#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "common/process.h"
#include "common/release.h"

namespace kelvaro {

// Learns of newer firmware. Installing it is the watchdog's work, once the daemon has left. Any thread may call.
class Firmware {
public:
    explicit Firmware(Runner& runner, UpdateFiles files = {});

    // The newest published version, which is also left in the version file for the watchdog.
    std::optional<std::string> fw_latest_version_fetch();

    // True when the daemon is to make way for an automatic update now; the watchdog has been told.
    [[nodiscard]] bool update_check(bool auto_update);

    // The last check found a newer version while automatic update was off.
    bool newer_firmware() const { return newer_firmware_; }

    // For an ordered update: a check has found a newer version, and one is published still; the watchdog has been
    // told.
    [[nodiscard]] bool confirm_newer_firmware();

private:
    // Newer than ours, signed as that version with the device's key, and not refused by the watchdog.
    bool worth_installing(const std::string& version);
    std::optional<std::string> fetch_release_file(const std::string& version, const char* extension);
    bool left_within_a_day() const;
    bool tell_the_watchdog(const std::string& version);

    Runner& runner_;
    const UpdateFiles files_;
    std::atomic<bool> newer_firmware_{false};
};

}  // namespace kelvaro
