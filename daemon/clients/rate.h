#pragma once

#include <cstdint>
#include <string>

namespace kelvaro {

// A speed in the words of traffic control, such as "2048kbit" or "1.5mbit". The text travels as it was granted, to
// pages, peers and the backup; all arithmetic uses the value.
class Rate {
public:
    Rate() = default;  // no limit
    explicit Rate(std::string text);

    const std::string& text() const { return text_; }

    // False for no limit, and for a text that traffic control would refuse.
    bool usable() const { return bits_per_second_ >= 8; }

    std::uint64_t kbit() const { return bits_per_second_ / 1000; }

private:
    std::string text_;
    std::uint64_t bits_per_second_ = 0;
};

// What a guest gets near the end of a quota, or while the portal holds it back.
inline Rate throttled_rate() { return Rate("512kbit"); }

}  // namespace kelvaro
