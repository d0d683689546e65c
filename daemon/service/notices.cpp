#include "service/notices.h"

#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::size_t kLongestRecord = 80;

std::vector<std::string_view> fields_of(std::string_view record) {
    if (record.size() > kLongestRecord || !starts_with(record, "|") || !ends_with(record, "|")) return {};
    return str_tokenize(record, "|");
}

}  // namespace

std::optional<LeaseNotice> LeaseNotice::parse(std::string_view record) {
    const auto fields = fields_of(record);
    if (fields.size() < 2) return std::nullopt;
    const auto mac = Mac::parse(fields[0]);
    const auto ip = Ipv4::parse(fields[1]);
    if (!mac || !ip) return std::nullopt;
    return LeaseNotice{*mac, *ip};
}

std::optional<StationNotice> StationNotice::parse(std::string_view record) {
    const auto fields = fields_of(record);
    const auto mac = fields.size() == 1 ? Mac::parse(fields[0]) : std::nullopt;
    if (!mac) return std::nullopt;
    return StationNotice{*mac};
}

template <typename Notice>
std::vector<Notice> NoticeStream<Notice>::feed(std::string_view bytes) {
    const std::string text = unfinished_.append(bytes);
    const auto records = split(text, '\0');

    std::vector<Notice> notices;
    for (const auto record : records) {
        if (const auto notice = Notice::parse(record)) notices.push_back(*notice);
    }

    // What follows the last NUL waits for its rest, unless it was a whole notice already or can never become one.
    const auto last = records.back();
    const bool may_continue = starts_with(last, "|") && last.size() < kLongestRecord && !Notice::parse(last);
    unfinished_ = may_continue ? last : "";
    return notices;
}

template class NoticeStream<LeaseNotice>;
template class NoticeStream<StationNotice>;

}  // namespace kelvaro
