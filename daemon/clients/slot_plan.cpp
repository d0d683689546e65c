#include "clients/slot_plan.h"

#include "config/profile.h"

namespace kelvaro {
namespace {

constexpr Ipv4 kStaffFirst(192, 168, 55, 2);
constexpr std::size_t kStaffNetworks = 3;
constexpr std::size_t kStaffSize = 254;

constexpr std::size_t kFirstDownloadClass = 10;
constexpr std::size_t kFirstUploadClass = 17000;

// A class with the root's default number would cap all traffic that belongs to no guest.
constexpr std::size_t kDefaultClass = 0x30;
constexpr std::size_t kSpareClass = 0x9;

std::size_t lan_slots(LanSize size) {
    if (size == LanSize::small) return 254;
    return size == LanSize::medium ? 1022 : 16382;
}

}  // namespace

SlotPlan::SlotPlan(double total_memory_mb)
    : lan_first_(10, 200, 0, lan_size(total_memory_mb) == LanSize::small ? 2 : 1),
      lan_size_(lan_slots(lan_size(total_memory_mb))) {}

std::size_t SlotPlan::size() const { return lan_size_ + kStaffNetworks * kStaffSize; }

Slot SlotPlan::at(std::size_t index) const {
    const std::size_t staff = index - lan_size_;
    const std::size_t address = index < lan_size_ ? lan_first_.value() + index
                                                  : kStaffFirst.value() + staff / kStaffSize * 256 + staff % kStaffSize;
    const std::size_t download_class = kFirstDownloadClass + index;
    return {Ipv4(static_cast<std::uint32_t>(address)),
            static_cast<std::uint16_t>(download_class == kDefaultClass ? kSpareClass : download_class),
            static_cast<std::uint16_t>(kFirstUploadClass + index)};
}

std::optional<Slot> SlotPlan::find(Ipv4 ip) const {
    // An address below a range wraps round to a huge offset.
    const std::uint32_t lan = ip.value() - lan_first_.value();
    if (lan < lan_size_) return at(lan);
    const std::uint32_t staff = ip.value() - kStaffFirst.value();
    if (staff / 256 >= kStaffNetworks || staff % 256 >= kStaffSize) return std::nullopt;
    return at(lan_size_ + staff / 256 * kStaffSize + staff % 256);
}

}  // namespace kelvaro
