#include "device/firmware.h"

#include "common/files.h"
#include "common/log.h"
#include "common/settings.h"
#include "common/text.h"
#include "common/version.h"
#include "device/board.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;

// The tool's own time-out is for each wait, so a server that trickles a file would hold the timer for ever.
constexpr std::chrono::milliseconds kFetchTime = 5s;
// A digest line, a signature of about 150 bytes, a manifest of about 90.
constexpr std::size_t kReleaseFileLimit = 4096;
// A download that stalls keeps every guest out for the watchdog's five minutes; so does a stranger on the way who
// swaps the image of a genuine release.
constexpr std::int64_t kSecondsBetweenLeaves = 24 * 60 * 60;

}  // namespace

Firmware::Firmware(Runner& runner, UpdateFiles files) : runner_(runner), files_(std::move(files)) {}

std::optional<std::string> Firmware::fw_latest_version_fetch() {
    // Enough that a tool with a little more to say ends by itself rather than by SIGPIPE.
    constexpr std::size_t kOutputLimit = 64 << 10;
    const auto url = str_format("http://%s/download/quivara/latest_quivara_ver.txt", settings::kUpdateHost);
    Command command{{"wget", "-q", "-T", "2", "-O", "-", url}, Output::capture, "", kOutputLimit};
    command.time_limit = kFetchTime;
    const auto fetched = runner_.run(command);
    std::optional<std::string> version;
    // A tool that was stopped may have given half a version.
    if (fetched && fetched->status == 0) version = first_line(fetched->output);
    // The uplink may be behind somebody else's portal, which answers every request with a page; and a line cut to
    // the length of a version could pass for one.
    if (!version || version->size() > kVersionLimit || !is_version_text(*version)) return std::nullopt;

    // The version is worth reporting even when the watchdog cannot be told.
    static_cast<void>(replace_file(files_.latest_version, *version));
    return version;
}

std::optional<std::string> Firmware::fetch_release_file(const std::string& version, const char* extension) {
    const auto url = release_url(files_, version, extension);
    if (!url) return std::nullopt;
    Command command{{"wget", "-q", "-T", "2", "-O", "-", *url}, Output::capture, "", kReleaseFileLimit};
    command.time_limit = kFetchTime;
    const auto fetched = runner_.run(command);
    if (!fetched || fetched->status != 0) return std::nullopt;
    return fetched->output;
}

// Every guest loses the session when we leave, so we leave only for a release that its publisher signed as this
// version. What the version file says came over plain HTTP, from anybody on the way.
bool Firmware::worth_installing(const std::string& version) {
    if (version_compare(settings::kVersion, version) >= 0) return false;
    const auto reject = [&](const char* reason) {
        KELVARO_INFO("firmware %s not taken: %s", version.c_str(), reason);
        return false;
    };
    // One after another, each with its own time: a server that trickles the first must not cost the timer the others.
    const auto manifest = fetch_release_file(version, "manifest");
    if (!manifest) return reject("its manifest, signature or digest not fetched");
    const auto signature = fetch_release_file(version, "sig");
    if (!signature) return reject("its manifest, signature or digest not fetched");
    const auto digest = fetch_release_file(version, "md5");
    if (!digest) return reject("its manifest, signature or digest not fetched");
    if (!is_manifest_of(*manifest, version)) return reject("its manifest names another version");
    switch (verify_signature(*manifest, *signature, read_file(files_.public_key).value_or(""))) {
        case SignatureCheck::valid: break;
        case SignatureCheck::invalid: return reject("not signed as this version");
        case SignatureCheck::unreadable: return reject("its signature or our key unreadable");
    }
    if (read_file(files_.refused_version) == refusal_of(version, *digest, *signature)) {
        return reject("refused by the watchdog");
    }
    return true;
}

bool Firmware::left_within_a_day() const {
    const auto left = read_first_line(files_.update_left, kVersionLimit);
    const auto now = uptime_seconds();
    return left && now && *now - leading_int(*left) < kSecondsBetweenLeaves;
}

// The watchdog updates only a daemon that has said so; one that died is started again at once.
bool Firmware::tell_the_watchdog(const std::string& version) {
    const auto now = uptime_seconds();
    return now && replace_file(files_.update_left, std::to_string(*now)) && replace_file(files_.update_due, version);
}

bool Firmware::update_check(bool auto_update) {
    const auto latest = fw_latest_version_fetch();
    if (!latest) return false;
    const bool newer = worth_installing(*latest);
    newer_firmware_ = newer && !auto_update;
    if (!newer || !auto_update) return false;
    if (left_within_a_day()) {
        KELVARO_INFO("firmware %s waits: the last update was tried less than a day ago", latest->c_str());
        return false;
    }
    return tell_the_watchdog(*latest);
}

bool Firmware::confirm_newer_firmware() {
    if (!newer_firmware_) return false;
    const auto latest = fw_latest_version_fetch();
    return latest && worth_installing(*latest) && tell_the_watchdog(*latest);
}

}  // namespace kelvaro
