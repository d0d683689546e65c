#include "clients/session_backup.h"

#include <optional>

#include "common/encoding.h"
#include "common/text.h"

namespace kelvaro {
namespace {

// The byte that the start of the text stands for, if it is an escape.
std::optional<std::string> leading_escape(std::string_view text) {
    return text.size() >= 3 && text[0] == '%' ? from_hex(text.substr(1, 2)) : std::nullopt;
}

void append_escaped(std::string& line, std::string_view text) {
    for (; !text.empty(); text.remove_prefix(1)) {
        if (text[0] == '|' || static_cast<unsigned char>(text[0]) < ' ' || leading_escape(text)) {
            line += percent_encode(text.substr(0, 1));
        } else {
            line += text[0];
        }
    }
}

std::string unescaped(std::string_view field) {
    std::string text;
    while (!field.empty()) {
        const auto byte = leading_escape(field);
        text += byte ? byte->front() : field[0];
        field.remove_prefix(byte ? 3 : 1);
    }
    return text;
}

std::optional<SessionTerms> parse_line(std::string_view line) {
    enum Field { kUser, kAddress, kMac, kDown, kUp, kSeconds, kBytes, kDeviceType, kFields };
    const auto fields = split(line, '|');
    if (fields.size() != kFields) return std::nullopt;
    const auto ip = Ipv4::parse(fields[kAddress]);
    const auto mac = Mac::parse(fields[kMac]);
    const auto seconds = parse_number<std::int32_t>(fields[kSeconds]);
    const auto bytes = parse_number<std::uint64_t>(fields[kBytes]);
    if (fields[kUser].empty() || !ip || !mac || !seconds || !bytes) return std::nullopt;

    SessionTerms terms{unescaped(fields[kUser]), *ip, *mac};
    terms.down_speed = Rate(unescaped(fields[kDown]));
    terms.up_speed = Rate(unescaped(fields[kUp]));
    terms.time_left = *seconds;
    terms.quota = *bytes;
    terms.dev_type = unescaped(split(fields[kDeviceType], ' ').front());
    return terms;
}

}  // namespace

std::string backup_line(const Client& client) {
    // Without a quota this wraps to just under 2^64, a limit that nobody reaches.
    const std::uint64_t bytes_left = client.quota - client.bytes_used();
    const std::string fields[] = {client.user,
                                  client.ip.text(),
                                  client.mac.dashed(),
                                  client.down_speed.text(),
                                  client.up_speed.text(),
                                  std::to_string(client.time_left),
                                  std::to_string(bytes_left),
                                  client.dev_type};
    std::string line;
    for (const auto& field : fields) {
        append_escaped(line, field);
        line += '|';
    }
    line.back() = '\n';
    return line;
}

std::vector<SessionTerms> parse_backup(std::string_view text) {
    std::vector<SessionTerms> sessions;
    for (const auto line : split_lines(text)) {
        if (auto terms = parse_line(line)) sessions.push_back(std::move(*terms));
    }
    return sessions;
}

}  // namespace kelvaro
