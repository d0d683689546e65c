#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

std::string str_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

inline bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

inline bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The three splitters return views into `text`, which must outlive them.

// The non-empty pieces between any of the delimiters.
std::vector<std::string_view> str_tokenize(std::string_view text, std::string_view delimiters);

// Every piece between separators, the empty ones too.
std::vector<std::string_view> split(std::string_view text, char separator);

// The lines without their line feeds. A last line needs none.
std::vector<std::string_view> split_lines(std::string_view text);

// The text before the first line feed, cut at `limit` bytes.
std::string first_line(std::string_view text, std::size_t limit = std::string_view::npos);

template <typename Texts>
std::string join(const Texts& texts, std::string_view separator) {
    std::string joined;
    std::string_view before;
    for (const auto& text : texts) {
        joined.append(before).append(text);
        before = separator;
    }
    return joined;
}

void append(std::string& text, std::initializer_list<std::string_view> pieces);
std::string concat(std::initializer_list<std::string_view> pieces);

// Without the white space at both ends.
std::string_view trim(std::string_view text);

// Without any blank, tab or line feed. A carriage return stays: a list's line that ends in one is not the entry.
std::string strip_blanks(std::string_view text);

std::string str_toupper(std::string_view text);
std::string str_tolower(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Replaces every occurrence of `needle`, which is not empty.
std::string str_replace(std::string_view text, std::string_view needle, std::string_view replacement);

// Puts `line` in place of every line for which `is_line` holds. When none does, appends `heading` and `line`.
// Both end with a line feed.
std::string set_line(std::string_view text, const std::function<bool(std::string_view)>& is_line, std::string_view line,
                     std::string_view heading = {});

// True for the empty text too.
bool str_is_digits(std::string_view text);

bool has_control_character(std::string_view text);

// The whole text as a number of type T.
template <typename T>
std::optional<T> parse_number(std::string_view text, int base = 10) {
    T value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The decimal number that the text begins with, held within 32 bits; 0 when there is none.
std::int32_t leading_int(std::string_view text);

}  // namespace kelvaro
