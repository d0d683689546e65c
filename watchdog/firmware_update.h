#pragma once

#include <string>

#include "common/process.h"
#include "common/release.h"

namespace kelvaro {

inline constexpr char kDaemonProgram[] = "/usr/sbin/kelvaro";

// Once the daemon has left for a version newer than its own: downloads that image, checks its digest and that its
// publisher signed it as that version, and hands it to sysupgrade, which reboots the device. False when a step failed;
// each failure is logged with its reason. Each download has a time and a size limit, and what a failed step downloaded
// is removed. A release whose whole image a well-formed signature does not vouch for as that version is refused: its
// version and files are noted, so that the daemon does not leave for those files again. Any other failure is tried
// again when the daemon next leaves for the update.
bool check_firmware_update(Runner& runner, const UpdateFiles& files);

}  // namespace kelvaro
