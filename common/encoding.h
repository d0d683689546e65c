// Makes outside text safe for the place where it is written.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro {

enum class HexCase { lower, upper };

std::string to_hex(std::string_view bytes, HexCase letters = HexCase::lower);
std::optional<std::string> from_hex(std::string_view digits);

// Letters, digits and the characters of `kept` stay; every other byte becomes "%" and two hexadecimal digits.
std::string percent_encode(std::string_view text, std::string_view kept = "-._~", HexCase letters = HexCase::upper);

// Safe as an element's text and inside a quoted attribute.
std::string html_escape(std::string_view text);

// A JSON string with its quotes. A byte that is no part of a UTF-8 sequence becomes U+FFFD.
std::string json_string(std::string_view text);

// An array of such strings.
std::string json_strings(const std::vector<std::string>& texts);

// The values of these two are JSON already.
std::string json_array(const std::vector<std::string>& values);
std::string json_object(std::initializer_list<std::pair<std::string_view, std::string>> members);

}  // namespace kelvaro
