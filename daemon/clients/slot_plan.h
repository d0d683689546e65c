#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/address.h"

namespace kelvaro {

// An address that may hold a session, with the two numbers that traffic control knows it by.
struct Slot {
    Ipv4 ip;
    std::uint16_t class_a = 0;  // download: the HTB class and the packet mark
    std::uint16_t class_b = 0;  // upload: the policer's flow and the packet mark

    bool on_lan() const { return ip.value() >> 16 == kGatewayAddress.value() >> 16; }
};

// The addresses we serve: a LAN sized by the device's memory, then the three staff networks. Slots are computed, so a
// free one costs nothing.
class SlotPlan {
public:
    explicit SlotPlan(double total_memory_mb);

    std::size_t size() const;
    Slot at(std::size_t index) const;
    std::optional<Slot> find(Ipv4 ip) const;

private:
    Ipv4 lan_first_;
    std::size_t lan_size_;
};

}  // namespace kelvaro
