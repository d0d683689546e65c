// The file that carries the active sessions over a restart. Each is one line:
//
//     user|address|MAC|download speed|upload speed|seconds left|bytes left|device type
//
// Within a text, a bar or a control character is written as "%" and two hexadecimal digits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "clients/client.h"

namespace kelvaro {

std::string backup_line(const Client& client);

// Lines that do not parse are skipped.
std::vector<SessionTerms> parse_backup(std::string_view text);

}  // namespace kelvaro
