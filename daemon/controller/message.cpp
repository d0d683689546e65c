#include "controller/message.h"

#include <algorithm>

#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::size_t kHeaderSize = 7;
constexpr std::size_t kTrailerSize = 2;

bool is_frame_byte(char byte) { return byte == '\t' || static_cast<unsigned char>(byte) <= kEnq; }

// Half a host name would be another host, so a list that is too long loses whole lines.
std::string_view whole_lines(std::string_view text, std::size_t room) {
    return text.size() <= room ? text : text.substr(0, text.rfind('\n', room - 1) + 1);
}

std::string_view fitted(Field field, std::string_view value) {
    if (field == Field::custom_whitelist) return whole_lines(value, 999);
    return value.substr(0, field == Field::channels || field == Field::powers ? 511 : 127);
}

std::string field_text(Field field, std::string_view value) {
    std::string safe(fitted(field, value));
    std::replace_if(safe.begin(), safe.end(), is_frame_byte, ' ');
    return '\t' + kctrl_msg_code3(static_cast<int>(field)) + kctrl_msg_code3(static_cast<int>(safe.size())) + safe;
}

}  // namespace

std::string kctrl_msg_code3(int number) { return str_format("%03d", number); }

int kctrl_msg_parse3(std::string_view text, std::size_t position) {
    const auto digits = text.substr(std::min(position, text.size()), 3);
    return parse_number<int>(digits.substr(0, digits.find_first_not_of("0123456789"))).value_or(0);
}

std::string framed(MessageKind kind, MessageType type, std::string_view body) {
    std::string text{kSoh, static_cast<char>(kind), kEnq};
    return text.append(kctrl_msg_code3(static_cast<int>(type))).append({kStx}).append(body).append({kEtx, kEot});
}

MessageBuilder& MessageBuilder::add(Field field, std::string_view value) {
    const std::string text = field_text(field, value);
    if (kHeaderSize + body_.size() + text.size() + kTrailerSize <= kLongestMessage) body_ += text;
    return *this;
}

std::optional<MessageType> message_type(std::string_view text) {
    if (text.size() < 6 || !str_is_digits(text.substr(3, 3))) return std::nullopt;
    return static_cast<MessageType>(kctrl_msg_parse3(text, 3));
}

bool is_framed(std::string_view text) {
    return text.size() >= kHeaderSize + kTrailerSize && text[0] == kSoh && text[2] == kEnq && text[6] == kStx &&
           text[text.size() - 2] == kEtx && text.back() == kEot;
}

Fields read_fields(std::string_view text, MessageType type) {
    Fields fields;
    if (!is_framed(text) || message_type(text) != type) return fields;

    auto body = text.substr(kHeaderSize, text.size() - kHeaderSize - kTrailerSize);
    body = body.substr(0, body.find(kEnq));  // what follows another type mark is not ours
    body.remove_prefix(std::min(body.find('\t'), body.size()));
    for (const auto piece : str_tokenize(body, "\t")) {
        const auto length = static_cast<std::size_t>(kctrl_msg_parse3(piece, 3));
        if (piece.size() < 6 + length) continue;
        fields[static_cast<Field>(kctrl_msg_parse3(piece, 0))] = piece.substr(6, length);
    }
    return fields;
}

std::string field_value(const Fields& fields, Field field, std::size_t room) {
    const auto found = fields.find(field);
    return found == fields.end() ? std::string() : found->second.substr(0, room);
}

}  // namespace kelvaro
