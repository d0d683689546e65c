#include "device/firmware.h"

#include "common/files.h"
#include "common/settings.h"
#include "common/text.h"
#include "common/version.h"

namespace kelvaro {
namespace {

constexpr std::size_t kLongestVersion = 31;

}  // namespace

Firmware::Firmware(Runner& runner, std::string version_file, std::string refused_file)
    : runner_(runner), version_file_(std::move(version_file)), refused_file_(std::move(refused_file)) {}

std::optional<std::string> Firmware::fw_latest_version_fetch() {
    // The tool's own time-out is for each wait, so a server that trickles the file would hold the timer for ever.
    constexpr std::chrono::seconds kTimeLimit(5);
    // Enough that a tool with a little more to say ends by itself rather than by SIGPIPE.
    constexpr std::size_t kOutputLimit = 64 << 10;
    const auto url = str_format("http://%s/download/quivara/latest_quivara_ver.txt", settings::kUpdateHost);
    Command command{{"wget", "-q", "-T", "2", "-O", "-", url}, Output::capture, "", kOutputLimit};
    command.time_limit = kTimeLimit;
    const auto fetched = runner_.run(command);
    std::optional<std::string> version;
    // A tool that was stopped may have given half a version.
    if (fetched && fetched->status == 0) version = first_line(fetched->output, kLongestVersion);
    // The uplink may be behind somebody else's portal, which answers every request with a page.
    if (!version || !is_version_text(*version)) return std::nullopt;

    // The version is worth reporting even when the watchdog cannot be told.
    static_cast<void>(replace_file(version_file_, *version));
    return version;
}

bool Firmware::worth_installing(const std::string& version) const {
    return version_compare(settings::kVersion, version) < 0 &&
           read_first_line(refused_file_, kLongestVersion) != version;
}

bool Firmware::update_check(bool auto_update) {
    const auto latest = fw_latest_version_fetch();
    if (!latest) return false;
    const bool newer = worth_installing(*latest);
    newer_firmware_ = newer && !auto_update;
    return newer && auto_update;
}

bool Firmware::confirm_newer_firmware() {
    if (!newer_firmware_) return false;
    const auto latest = fw_latest_version_fetch();
    return latest && worth_installing(*latest);
}

}  // namespace kelvaro
