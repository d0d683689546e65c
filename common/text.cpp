#include "common/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kelvaro {
namespace {

// ASCII only: a byte of a UTF-8 sequence is never a letter.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string str_format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int size = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);

    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

std::vector<std::string_view> str_tokenize(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> pieces;
    for (auto start = text.find_first_not_of(delimiters); start != std::string_view::npos;) {
        const auto end = text.find_first_of(delimiters, start);
        pieces.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(delimiters, end);
    }
    return pieces;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto end = text.find(separator);
        pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return pieces;
        text.remove_prefix(end + 1);
    }
}

std::vector<std::string_view> split_lines(std::string_view text) {
    auto lines = split(text, '\n');
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

std::string first_line(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, std::min(text.find('\n'), limit)));
}

void append(std::string& text, std::initializer_list<std::string_view> pieces) {
    std::size_t at = text.size();
    std::size_t size = at;
    for (const auto piece : pieces) size += piece.size();
    text.resize(size);
    for (const auto piece : pieces) at += piece.copy(&text[at], piece.size());
}

std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    append(text, pieces);
    return text;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto start = text.find_first_not_of(kSpace);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

std::string strip_blanks(std::string_view text) { return join(str_tokenize(text, " \t\n"), ""); }

std::string str_toupper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}

std::string str_tolower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string str_replace(std::string_view text, std::string_view needle, std::string_view replacement) {
    std::string result;
    for (auto found = text.find(needle); found != std::string_view::npos; found = text.find(needle)) {
        result.append(text.substr(0, found)).append(replacement);
        text.remove_prefix(found + needle.size());
    }
    return result.append(text);
}

std::string set_line(std::string_view text, const std::function<bool(std::string_view)>& is_line, std::string_view line,
                     std::string_view heading) {
    std::string result;
    bool found = false;
    for (const auto old_line : split_lines(text)) {
        if (is_line(old_line)) {
            found = true;
            result.append(line);
        } else {
            result.append(old_line).push_back('\n');
        }
    }
    if (!found) result.append(heading).append(line);
    return result;
}

bool str_is_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool has_control_character(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::int32_t leading_int(std::string_view text) {
    const long long value = std::strtoll(std::string(text).c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace kelvaro
