// Digest files: one "user:realm:HA1" line for each user, with the HA1 of RFC 2617.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvaro {

// The MD5 digest of the joined texts, as 32 lower-case hexadecimal digits.
std::string mg_md5(std::initializer_list<std::string_view> texts);

// Sets the user's line and keeps the others; makes the file when it is missing. A user name that would break the line
// is refused. False leaves the file as it was.
[[nodiscard]] bool mg_modify_passwords_file(const std::string& path, std::string_view realm, std::string_view user,
                                            std::string_view password);

}  // namespace kelvaro
