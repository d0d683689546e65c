// The file that carries the active sessions over a restart. Each is one line:
//
//     user|address|MAC|download speed|upload speed|seconds left|bytes left|device type|
//     Acct-Session-Id|bytes downloaded|bytes uploaded|seconds used|seconds between Interim-Updates
//
// Within a text, a bar or a control character is written as "%" and two hexadecimal digits. The device type is read
// up to its first blank. A line of the first eight fields alone, as earlier versions wrote, still restores, but as a
// new RADIUS session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clients/client.h"

namespace kelvaro {

// How far a session had come: enough for it to go on after a restart as the RADIUS session that the server knows.
struct SessionSoFar {
    std::string session_id;
    std::uint64_t down_total = 0;
    std::uint64_t up_total = 0;
    std::int32_t time_used = 0;
};

struct SavedSession {
    SessionTerms terms;                  // with the whole quota when so_far is known, else with what was left of it
    std::optional<SessionSoFar> so_far;  // none from a line of eight fields
};

std::string backup_line(const Client& client);

// Lines that do not parse are skipped.
std::vector<SavedSession> parse_backup(std::string_view text);

}  // namespace kelvaro
