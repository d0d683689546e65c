#include "web/tally.h"

#include <algorithm>

namespace kelvaro {

void Tally::add(Ipv4 address) {
    ++counts_[address];
    ++total_;
}

void Tally::remove(Ipv4 address) {
    const auto entry = counts_.find(address);
    if (--entry->second == 0) counts_.erase(entry);
    --total_;
}

std::size_t Tally::of(Ipv4 address) const {
    const auto entry = counts_.find(address);
    return entry == counts_.end() ? 0 : entry->second;
}

Ipv4 Tally::greediest() const {
    const auto fewer = [](const auto& a, const auto& b) { return a.second < b.second; };
    return std::max_element(counts_.begin(), counts_.end(), fewer)->first;
}

}  // namespace kelvaro
