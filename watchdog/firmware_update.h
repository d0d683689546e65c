#pragma once

#include <string>

#include "common/paths.h"
#include "common/process.h"

namespace kelvaro {

inline constexpr char kDaemonProgram[] = "/usr/sbin/kelvaro";

struct UpdateFiles {
    std::string latest_version = paths::kLatestVersion;
    std::string url_template = "/etc/sysupgrade_file.txt";
    std::string public_key = "/etc/sysupgrade_key.pub";
    std::string board_name = "/tmp/sysinfo/board_name";
    std::string image = paths::kFirmwareImage;
    std::string digest = "/tmp/firmware.md5";
    std::string signature = "/tmp/firmware.sig";
    std::string refused_version = paths::kRefusedVersion;
};

// When the daemon has noted a version newer than its own: downloads that image, checks its digest and that its
// publisher signed it as that version, and hands it to sysupgrade, which reboots the device. False when a step failed.
// Each download has a time and a size limit, and what a failed step downloaded is removed. A release whose image is
// too large, or whose whole image a well-formed signature does not vouch for as that version, is refused: it is
// logged, and its version is noted, so that neither the watchdog nor the daemon tries it again until another version
// is published. Any other failure is tried again when the daemon next leaves for the update.
bool check_firmware_update(Runner& runner, const UpdateFiles& files);

}  // namespace kelvaro
