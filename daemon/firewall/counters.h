#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "clients/slot_plan.h"

namespace kelvaro {

// The byte counters of the guests' MARK rules, as read at one moment.
class Counters {
public:
    // The listings of the mangle table's POSTROUTING and PREROUTING chains. Other people's rules are passed over.
    Counters(std::string_view download_listing, std::string_view upload_listing);

    // None when the slot has no such rule.
    std::optional<std::uint64_t> download(const Slot& slot) const { return find(download_, slot.ip, slot.class_a); }
    std::optional<std::uint64_t> upload(const Slot& slot) const { return find(upload_, slot.ip, slot.class_b); }

private:
    using Reading = std::pair<std::uint64_t, std::uint64_t>;  // address and mark as one key, then the bytes
    using Readings = std::vector<Reading>;

    static Readings read(std::string_view listing, std::size_t address_column);
    static std::optional<std::uint64_t> find(const Readings& readings, Ipv4 ip, std::uint32_t mark);

    Readings download_;
    Readings upload_;
};

}  // namespace kelvaro
