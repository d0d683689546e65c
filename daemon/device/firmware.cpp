#include "device/firmware.h"

#include "common/files.h"
#include "common/settings.h"
#include "common/text.h"
#include "common/version.h"

namespace kelvaro {
namespace {

bool is_newer(const std::string& version) { return version_compare(settings::kVersion, version) < 0; }

}  // namespace

Firmware::Firmware(Runner& runner, std::string version_file)
    : runner_(runner), version_file_(std::move(version_file)) {}

std::optional<std::string> Firmware::fw_latest_version_fetch() {
    constexpr std::size_t kLongestVersion = 31;
    const auto url = str_format("http://%s/download/quivara/latest_quivara_ver.txt", settings::kUpdateHost);
    auto version = runner_.first_line_of({"wget", "-q", "-T", "2", "-O", "-", url}, kLongestVersion);
    // The uplink may be behind somebody else's portal, which answers every request with a page.
    if (!version || !is_version_text(*version)) return std::nullopt;

    // The version is worth reporting even when the watchdog cannot be told.
    static_cast<void>(replace_file(version_file_, *version));
    return version;
}

bool Firmware::update_check(bool auto_update) {
    const auto latest = fw_latest_version_fetch();
    if (!latest) return false;
    const bool newer = is_newer(*latest);
    newer_firmware_ = newer && !auto_update;
    return newer && auto_update;
}

bool Firmware::confirm_newer_firmware() {
    if (!newer_firmware_) return false;
    const auto latest = fw_latest_version_fetch();
    return latest && is_newer(*latest);
}

}  // namespace kelvaro
