#include "portal/device_type.h"

#include <utility>

#include "common/text.h"

namespace kelvaro {
namespace {

// The first match decides: a phone's browser also names the system that it descends from.
constexpr std::pair<const char*, const char*> device_type_table[] = {
    {"ANDROID", "Android"},
    {"IPHONE", "iPhone"},
    {"IPAD", "iPad"},
    {"IPOD", "iPod"},
    {"WINDOWS PHONE", "Windows Phone"},
    {"HTC_", "Windows Phone"},
    {"SYMBIAN", "Symbian"},
    {"SUNOS", "SunOS"},
    {"FREEBSD", "FreeBSD"},
    {"PLAYSTATION", "PlayStation"},
    {"NINTENDO", "Nintendo"},
    {"J-PHONE", "J-PHONE"},
    {"WINDOWS", "Windows"},
    {"LINUX", "Linux"},
    {"MACINTOSH", "Macintosh"},
    {"BLACKBERRY", "BlackBerry"},
};

}  // namespace

std::string device_type(const Request& request) {
    const auto agent = request.last_header("User-Agent");
    if (!agent) return {};
    const std::string upper = str_toupper(*agent);
    for (const auto& [part, type] : device_type_table) {
        if (contains(upper, part)) return type;
    }
    return "N/A";
}

}  // namespace kelvaro
