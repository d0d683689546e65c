#include "common/encoding.h"

#include <cstdint>

#include "common/text.h"

namespace kelvaro {
namespace {

bool is_letter_or_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the well-formed multi-byte sequence (RFC 3629) that the text begins with, or 0.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    if (lead < 0xc2 || lead > 0xf4 || text.size() < length) return 0;

    std::uint32_t point = lead & (0x7fU >> length);
    for (const unsigned char next : text.substr(1, length - 1)) {
        if ((next & 0xc0) != 0x80) return 0;
        point = point << 6 | (next & 0x3fU);
    }
    const bool overlong = point < (length == 4 ? 0x10000U : length == 3 ? 0x800U : 0x80U);
    const bool surrogate = point >= 0xd800 && point <= 0xdfff;
    return overlong || surrogate || point > 0x10ffff ? 0 : length;
}

}  // namespace

std::string to_hex(std::string_view bytes, HexCase letters) {
    const char* const digits = letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

std::optional<std::string> from_hex(std::string_view digits) {
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (; !digits.empty(); digits.remove_prefix(2)) {
        const auto byte = parse_number<unsigned char>(digits.substr(0, 2), 16);
        if (!byte) return std::nullopt;
        bytes += static_cast<char>(*byte);
    }
    return bytes;
}

std::string percent_encode(std::string_view text, std::string_view kept, HexCase letters) {
    std::string encoded;
    for (const char& c : text) {
        if (is_letter_or_digit(c) || kept.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%' + to_hex({&c, 1}, letters);
        }
    }
    return encoded;
}

std::string html_escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string json_string(std::string_view text) {
    std::string json = "\"";
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        const std::size_t length = byte < 0x80 ? 1 : utf8_sequence_length(text);
        if (byte == '"' || byte == '\\') json += '\\';
        if (byte < 0x20) {
            json += str_format("\\u%04x", byte);
        } else {
            json += length == 0 ? "\\ufffd" : text.substr(0, length);
        }
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return json + '"';
}

std::string json_strings(const std::vector<std::string>& texts) {
    std::vector<std::string> values;
    values.reserve(texts.size());
    for (const auto& text : texts) values.push_back(json_string(text));
    return json_array(values);
}

std::string json_array(const std::vector<std::string>& values) { return '[' + join(values, ",") + ']'; }

std::string json_object(std::initializer_list<std::pair<std::string_view, std::string>> members) {
    std::vector<std::string> pairs;
    pairs.reserve(members.size());
    for (const auto& [name, value] : members) pairs.push_back(json_string(name) + ':' + value);
    return '{' + join(pairs, ",") + '}';
}

}  // namespace kelvaro
