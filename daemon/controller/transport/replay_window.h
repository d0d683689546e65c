#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace kelvaro::netcode {

// Lets each sequence number through once, in any order, unless it is too old to be remembered.
class ReplayWindow {
public:
    bool rejects(std::uint64_t sequence) const {
        if (sequence > highest_) return false;
        const std::uint64_t age = highest_ - sequence;
        return age >= kSize || seen_[age];
    }

    // Only for a sequence that was not rejected, and only once its packet has proved genuine.
    void mark(std::uint64_t sequence) {
        if (sequence > highest_) {
            const std::uint64_t step = sequence - highest_;
            seen_ <<= step < kSize ? step : kSize;
            highest_ = sequence;
        }
        seen_[highest_ - sequence] = true;
    }

private:
    static constexpr std::size_t kSize = 256;

    std::uint64_t highest_ = 0;
    std::bitset<kSize> seen_;  // by distance behind the highest
};

}  // namespace kelvaro::netcode
