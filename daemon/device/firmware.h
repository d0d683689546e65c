#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "common/paths.h"
#include "common/process.h"

namespace kelvaro {

// Learns of newer firmware. Installing it is the watchdog's work, once the daemon has left. Any thread may call.
class Firmware {
public:
    explicit Firmware(Runner& runner, std::string version_file = paths::kLatestVersion,
                      std::string refused_file = paths::kRefusedVersion);

    // The newest published version, which is also left in the version file for the watchdog.
    std::optional<std::string> fw_latest_version_fetch();

    // True when the daemon is to make way for an automatic update.
    [[nodiscard]] bool update_check(bool auto_update);

    // The last check found a newer version while automatic update was off.
    bool newer_firmware() const { return newer_firmware_; }

    // For an ordered update: a check has found a newer version, and one is published still.
    [[nodiscard]] bool confirm_newer_firmware();

private:
    // Newer than ours, and not refused by the watchdog already.
    bool worth_installing(const std::string& version) const;

    Runner& runner_;
    std::string version_file_;
    std::string refused_file_;
    std::atomic<bool> newer_firmware_{false};
};

}  // namespace kelvaro
