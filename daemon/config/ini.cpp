#include "config/ini.h"

#include <vector>

#include "common/text.h"

namespace kelvaro {
namespace {

// One line beyond iniparser's buffer of 1024 bytes makes the whole file unloadable.
constexpr std::size_t kLongestValue = 960;

bool needs_quotes(std::string_view value) {
    // A backslash at the end of a line joins the next one to it.
    return value.find_first_of(";#") != std::string_view::npos || trim(value) != value ||
           value.find_first_of("\"'") == 0 || ends_with(value, "\\");
}

std::optional<std::string> written_value(std::string_view value) {
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    if (value.size() > kLongestValue) return std::nullopt;
    if (!needs_quotes(value)) return std::string(value);
    for (const char quote : {'"', '\''}) {
        if (value.find(quote) == std::string_view::npos) return quote + std::string(value) + quote;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ini_line(std::string_view key, std::string_view value) {
    const auto written = written_value(value);
    if (!written) return std::nullopt;
    return std::string(key) + " = " + *written + " ;\n";
}

// iniparser's own dump quotes nothing in the versions that we meet, which cuts a secret at its first ';' or '#'.
std::optional<std::string> ini_dump(const dictionary& entries) {
    std::string text;
    for (int i = 0; i < iniparser_getnsec(&entries); ++i) {
        const std::string section = iniparser_getsecname(&entries, i);
        std::vector<const char*> names(static_cast<std::size_t>(iniparser_getsecnkeys(&entries, section.c_str())));
        iniparser_getseckeys(&entries, section.c_str(), names.data());

        text += '[' + section + "]\n";
        for (const char* name : names) {
            const auto written = written_value(iniparser_getstring(&entries, name, ""));
            if (!written) return std::nullopt;
            text += str_format("%-30s = %s\n", name + section.size() + 1, written->c_str());
        }
        text += '\n';
    }
    return text + '\n';
}

}  // namespace kelvaro
