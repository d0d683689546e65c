// What other programs tell us through the two named pipes. A record is its fields between bars, and then a NUL:
//
//     |aa:bb:cc:dd:ee:ff|10.200.0.7|1772719629000|    a lease, with its time in milliseconds
//     |AA-BB-CC-DD-EE-FF|                             a station that has joined a radio
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"

namespace kelvaro {

struct LeaseNotice {
    Mac mac;
    Ipv4 ip;

    static std::optional<LeaseNotice> parse(std::string_view record);
};

struct StationNotice {
    Mac mac;

    static std::optional<StationNotice> parse(std::string_view record);
};

// Finds the notices in a pipe's bytes, however the reads cut them. Anything else is dropped.
template <typename Notice>
class NoticeStream {
public:
    std::vector<Notice> feed(std::string_view bytes);

private:
    std::string unfinished_;
};

}  // namespace kelvaro
