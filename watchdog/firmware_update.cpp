#include "watchdog/firmware_update.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/crypto.h"
#include "common/encoding.h"
#include "common/files.h"
#include "common/log.h"
#include "common/release.h"
#include "common/text.h"
#include "common/version.h"
#include "watchdog/log_tags.h"
#include "watchdog/mapped_file.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLineLimit = 63;

// The device's flash chip holds 16 MiB, so no larger image is one for it; /tmp lies in its 128 MB of memory.
constexpr std::uint64_t kImageLimit = 16 << 20;
// A digest line, or a signature of about 150 bytes.
constexpr std::uint64_t kSmallFileLimit = 4096;
// The daemon is away, and the hotspot takes no logins, for as long as the downloads take; it leaves at most once a
// day. Five minutes bring 16 MiB at 450 kbit/s, an image of 8 MiB at 220 kbit/s.
constexpr std::chrono::milliseconds kImageTime = 300s;
constexpr std::chrono::milliseconds kSmallFileTime = 10s;

struct Download {
    Argv command;
    std::uint64_t size_limit;
    std::chrono::milliseconds time_limit;
};

enum class Outcome { authentic, failed, refused };

// While it lives, no file that this process or a child writes grows beyond the size: the kernel stops the writer.
// The download tool has no such limit of its own, and an endless image would fill the memory that /tmp lives in.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t size) {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
        rlimit limit = saved_;
        limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(size), saved_.rlim_max);
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        if (set_) ::setrlimit(RLIMIT_FSIZE, &saved_);
    }

private:
    rlimit saved_{};
    bool set_ = false;
};

// One byte more than the limit may be written, so that a file cut at the limit is known to be too large.
bool download(Runner& runner, const Download& download) {
    const FileSizeLimit size_limit(download.size_limit + 1);
    Command command{download.command, Output::capture_with_errors};
    command.time_limit = download.time_limit;
    const auto result = runner.run(command);
    return result && contains(result->output, "100%");
}

void remove_downloads(const UpdateFiles& files) {
    for (const auto* path : {&files.image, &files.digest, &files.signature}) ::unlink(path->c_str());
}

Outcome fail(const std::string& version, const char* reason) {
    log_msg(LOG_INFO, kWatchTag, 0, 0, "firmware %s not installed: %s", version.c_str(), reason);
    return Outcome::failed;
}

// Only the files that were refused are: should any of them change, the release is tried again.
Outcome refuse(const UpdateFiles& files, const std::string& version, const char* reason) {
    log_msg(LOG_INFO, kWatchTag, 0, 0, "firmware %s refused: %s", version.c_str(), reason);
    const auto refusal =
        refusal_of(version, read_file(files.digest).value_or(""), read_file(files.signature).value_or(""));
    if (!replace_file(files.refused_version, refusal)) {
        log_msg(LOG_INFO, kWatchInfoTag, 0, 0, "Cannot write %s", files.refused_version.c_str());
    }
    return Outcome::refused;
}

bool too_large(const std::string& path, std::uint64_t limit) {
    const MappedFile file(path);
    return file.bytes().size() > limit;
}

// A release too large for the flash is not refused: the image alone is what a stranger on the way can swap for an
// endless one, and its digest and signature would then refuse the genuine release too. The daemon's daily limit
// bounds what such an image costs.
Outcome download_release(Runner& runner, const UpdateFiles& files, const std::string& version) {
    const auto image_url = release_url(files, version, "bin");
    if (!image_url) return fail(version, "no URL");

    const Download image{{"wget", "-O", files.image, *image_url}, kImageLimit, kImageTime};
    const Download digest{
        {"wget", "-O", files.digest, *release_url(files, version, "md5")}, kSmallFileLimit, kSmallFileTime};
    const Download signature{
        {"wget", "-O", files.signature, *release_url(files, version, "sig")}, kSmallFileLimit, kSmallFileTime};
    log_msg(LOG_INFO, kWatchTag, 0, 0, "firmware_link: %s", join(image.command, " ").c_str());
    log_msg(LOG_INFO, kWatchTag, 0, 0, "md5_link %s", join(digest.command, " ").c_str());
    // An image of one byte more than the limit arrives whole, since the kernel stops only a write beyond that.
    const bool image_complete = download(runner, image);
    if (too_large(files.image, kImageLimit)) return fail(version, "image too large");
    if (!image_complete) return fail(version, "image not downloaded");
    if (!download(runner, digest)) return fail(version, "digest not downloaded");
    if (!download(runner, signature)) return fail(version, "signature not downloaded");
    return Outcome::authentic;
}

// Only a whole image that its publisher did not sign as this version is refused. A digest that does not match, or a
// signature that cannot be read, is what a cut transfer or an error page gives, and another try may get it right.
// The downloads lie in memory already, and may be of any size, so they are mapped rather than read.
Outcome check_release(const UpdateFiles& files, const std::string& version) {
    const MappedFile image(files.image);
    const MappedFile signature(files.signature);
    if (image.bytes().empty()) return fail(version, "image empty");
    if (read_first_line(files.digest, kLineLimit) != to_hex(md5({image.bytes()}))) {
        return fail(version, "image does not match its digest");
    }
    const auto manifest = release_manifest(version, image.bytes());
    if (!manifest) return fail(version, "cannot compute its SHA-256");
    switch (verify_signature(*manifest, signature.bytes(), read_file(files.public_key).value_or(""))) {
        case SignatureCheck::valid: return Outcome::authentic;
        case SignatureCheck::invalid: return refuse(files, version, "not signed as this version");
        case SignatureCheck::unreadable: break;
    }
    return fail(version, "signature or key unreadable");
}

bool flash(Runner& runner, const UpdateFiles& files) {
    const auto result = runner.run({{"/sbin/sysupgrade", "-q", files.image}, Output::discard});
    return result && result->status == 0;
}

}  // namespace

bool check_firmware_update(Runner& runner, const UpdateFiles& files) {
    if (!file_exists(files.latest_version)) return true;

    // The version came over plain HTTP, and becomes part of a URL; a line cut to a version's length could pass for one.
    const auto latest = read_first_line(files.latest_version, kVersionLimit + 1);
    if (!latest || latest->size() > kVersionLimit || !is_version_text(*latest)) return false;

    const std::string own = runner.first_line_of({kDaemonProgram, "--version"}, kVersionLimit).value_or("");
    if (!is_version_text(own)) return false;
    if (version_compare(own, *latest) >= 0) return true;

    Outcome outcome = download_release(runner, files, *latest);
    if (outcome == Outcome::authentic) outcome = check_release(files, *latest);
    // Flashing reboots the device; should the tool return after it began, the image may still be read.
    if (outcome == Outcome::authentic) {
        if (flash(runner, files)) return true;
        fail(*latest, "sysupgrade failed");
    }
    remove_downloads(files);
    return false;
}

}  // namespace kelvaro
