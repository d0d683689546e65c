#include "watchdog/firmware_update.h"

#include <optional>

#include "common/crypto.h"
#include "common/encoding.h"
#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "common/version.h"
#include "watchdog/log_tags.h"
#include "watchdog/mapped_file.h"
#include "watchdog/signature.h"

namespace kelvaro {
namespace {

constexpr std::size_t kVersionLimit = 31;
constexpr std::size_t kTemplateLimit = 159;
constexpr std::size_t kLineLimit = 63;

std::string read_board_name(const std::string& path) {
    std::string name = read_first_line(path, kLineLimit).value_or("unknow");
    if (const auto comma = name.find(','); comma != std::string::npos) name[comma] = '_';
    return name;
}

// None unless the template has exactly one "%s" for each value.
std::optional<std::string> fill_template(std::string_view rest, std::initializer_list<std::string_view> values) {
    std::string url;
    for (const auto value : values) {
        const auto place = rest.find("%s");
        if (place == std::string_view::npos) return std::nullopt;
        url.append(rest.substr(0, place)).append(value);
        rest.remove_prefix(place + 2);
    }
    if (contains(rest, "%s")) return std::nullopt;
    return url.append(rest);
}

bool download(Runner& runner, const Argv& command) {
    return contains(runner.output_of(command, Output::capture_with_errors).value_or(""), "100%");
}

bool download_release(Runner& runner, const UpdateFiles& files, const std::string& url_template,
                      const std::string& version) {
    const std::string board = read_board_name(files.board_name);
    const auto url = [&](const char* extension) { return fill_template(url_template, {version, board, extension}); };
    if (!url("bin")) return false;

    const Argv image{"wget", "-O", files.image, *url("bin")};
    const Argv digest{"wget", "-O", files.digest, *url("md5")};
    const Argv signature{"wget", "-O", files.signature, *url("sig")};
    log_msg(LOG_INFO, kWatchTag, 0, 0, "firmware_link: %s", join(image, " ").c_str());
    log_msg(LOG_INFO, kWatchTag, 0, 0, "md5_link %s", join(digest, " ").c_str());
    return download(runner, image) && download(runner, digest) && download(runner, signature);
}

// The downloads lie in memory already, and may be of any size, so they are mapped rather than read.
bool image_is_authentic(const UpdateFiles& files) {
    const MappedFile image(files.image);
    const MappedFile signature(files.signature);
    return !image.bytes().empty() && read_first_line(files.digest, kLineLimit) == to_hex(md5({image.bytes()})) &&
           verify_signature(image.bytes(), signature.bytes(), read_file(files.public_key).value_or(""));
}

}  // namespace

bool check_firmware_update(Runner& runner, const UpdateFiles& files) {
    if (!file_exists(files.latest_version)) return true;

    // The version came over plain HTTP, and becomes part of a URL.
    const auto latest = read_first_line(files.latest_version, kVersionLimit);
    const auto url_template = read_first_line(files.url_template, kTemplateLimit);
    if (!latest || !is_version_text(*latest) || !url_template) return false;

    const std::string own = runner.first_line_of({kDaemonProgram, "--version"}, kVersionLimit).value_or("");
    if (!is_version_text(own)) return false;
    if (version_compare(own, *latest) >= 0) return true;

    if (!download_release(runner, files, *url_template, *latest) || !image_is_authentic(files)) return false;
    return runner.run({{"/sbin/sysupgrade", "-q", files.image}, Output::discard}).has_value();
}

}  // namespace kelvaro
