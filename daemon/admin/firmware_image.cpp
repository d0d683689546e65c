#include "admin/firmware_image.h"

#include <cstdio>

#include "common/paths.h"
#include "common/text.h"
#include "web/upload.h"

namespace kelvaro {
namespace {

constexpr char kSysupgrade[] = "/sbin/sysupgrade";
constexpr char kCannotCheck[] = "Unavailable to check firmware image";
constexpr char kInvalidImage[] = "Invalid image type";
// What the flash holds. /tmp is in memory, which the guests' sessions need.
constexpr std::uint64_t kLongestImage = 16 << 20;

// With its line feed.
std::string first_message(const CommandResult& result) {
    constexpr std::size_t kLongestMessage = 254;
    return result.output.substr(0, std::min(first_line(result.output).size() + 1, kLongestMessage));
}

}  // namespace

std::string FirmwareImage::upload(const Request& request, Connection& connection) {
    const auto passed_test = passed_test_.lock();
    *passed_test = false;
    const auto refusal = refusal_of_upload(request, connection);
    if (!refusal) {
        *passed_test = true;
        return "Ok," + digest();
    }
    // A refused image is never flashed, and /tmp is in memory.
    static_cast<void>(std::remove(paths::kFirmwareImage));
    return *refusal;
}

std::optional<std::string> FirmwareImage::refusal_of_upload(const Request& request, Connection& connection) const {
    const Upload upload = mg_upload(request, connection, "/tmp", "firmware.img", kLongestImage);
    if (upload.too_large) return kInvalidImage;
    if (upload.stored == 0) return kCannotCheck;

    const auto test = runner_.run({{kSysupgrade, "-T", paths::kFirmwareImage}, Output::capture});
    if (!test) return kCannotCheck;
    std::string message = first_message(*test);
    // The tool may have said why on its error output only.
    if (message.empty() && test->status != 0) return kInvalidImage;
    // An image without metadata draws a remark, and is valid all the same.
    if (!message.empty() && !contains(message, "metadata")) return message;
    return std::nullopt;
}

std::string FirmwareImage::flash(bool keep_settings) {
    const auto passed_test = passed_test_.lock();
    if (!*passed_test) return "Error";

    const Argv command = keep_settings ? Argv{kSysupgrade, "-q", paths::kFirmwareImage}
                                       : Argv{kSysupgrade, "-n", "-q", paths::kFirmwareImage};
    const auto result = runner_.run({command, Output::capture});
    if (!result) return "Unavailable flash firmware";
    return result->status != 0 || contains(first_message(*result), kInvalidImage) ? "Error" : "Ok";
}

std::string FirmwareImage::digest() const {
    constexpr std::size_t kDigits = 32;
    return runner_.first_line_of({"md5sum", paths::kFirmwareImage}, kDigits).value_or("");
}

}  // namespace kelvaro
