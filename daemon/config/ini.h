// The configuration file's syntax. iniparser reads it; these write what iniparser reads back unchanged.
#pragma once

#include <iniparser.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

struct IniDeleter {
    void operator()(dictionary* entries) const { iniparser_freedict(entries); }
};
using IniDictionary = std::unique_ptr<dictionary, IniDeleter>;

// "key = value ;" and a line feed. The value ends at its first line break and is quoted where it must be.
// None for a value that the format cannot carry.
std::optional<std::string> ini_line(std::string_view key, std::string_view value);

// Every section and entry, the keys padded to 30 columns.
std::optional<std::string> ini_dump(const dictionary& entries);

}  // namespace kelvaro
