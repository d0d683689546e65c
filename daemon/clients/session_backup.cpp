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

enum Field {
    kUser,
    kAddress,
    kMac,
    kDown,
    kUp,
    kSeconds,
    kBytes,
    kDeviceType,
    kEarlierFields,
    kSessionId = kEarlierFields,
    kDownloaded,
    kUploaded,
    kSecondsUsed,
    kInterimInterval,
    kFields
};

std::optional<SessionTerms> parse_terms(const std::vector<std::string_view>& fields) {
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

std::optional<SavedSession> parse_line(std::string_view line) {
    const auto fields = split(line, '|');
    if (fields.size() != kEarlierFields && fields.size() != kFields) return std::nullopt;
    auto terms = parse_terms(fields);
    if (!terms) return std::nullopt;
    if (fields.size() == kEarlierFields) return SavedSession{std::move(*terms), std::nullopt};

    const auto downloaded = parse_number<std::uint64_t>(fields[kDownloaded]);
    const auto uploaded = parse_number<std::uint64_t>(fields[kUploaded]);
    const auto seconds_used = parse_number<std::int32_t>(fields[kSecondsUsed]);
    const auto interim_interval = parse_number<std::uint16_t>(fields[kInterimInterval]);
    if (fields[kSessionId].empty() || !downloaded || !uploaded || !seconds_used || !interim_interval) {
        return std::nullopt;
    }
    // What was left, and what has been used, make the whole quota again; without one, the sum wraps back to 0.
    terms->quota += *downloaded + *uploaded;
    terms->interim_interval = *interim_interval;
    return SavedSession{std::move(*terms),
                        SessionSoFar{unescaped(fields[kSessionId]), *downloaded, *uploaded, *seconds_used}};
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
                                  client.dev_type,
                                  client.session_id,
                                  std::to_string(client.down_total),
                                  std::to_string(client.up_total),
                                  std::to_string(client.time_used),
                                  std::to_string(client.interim_interval)};
    std::string line;
    for (const auto& field : fields) {
        append_escaped(line, field);
        line += '|';
    }
    line.back() = '\n';
    return line;
}

std::vector<SavedSession> parse_backup(std::string_view text) {
    std::vector<SavedSession> sessions;
    for (const auto line : split_lines(text)) {
        if (auto saved = parse_line(line)) sessions.push_back(std::move(*saved));
    }
    return sessions;
}

}  // namespace kelvaro
