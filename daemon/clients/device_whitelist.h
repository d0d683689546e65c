#pragma once

#include <optional>
#include <vector>

#include "common/address.h"
#include "common/guarded.h"

namespace kelvaro {

struct DevwlNode {
    Mac mac;
    std::optional<Ipv4> ip;  // where the device is let through; none until it is first seen
};

// The devices that are admitted by their MAC address. Any thread may call, and never waits for a command.
class DeviceWhitelist {
public:
    // A device that is known already only gets the node's address.
    void devwl_add(const DevwlNode& node);
    std::optional<DevwlNode> devwl_find_by_mac(const Mac& mac) const;
    void clear() { devwl_list_.lock()->clear(); }

private:
    Guarded<std::vector<DevwlNode>> devwl_list_;
};

}  // namespace kelvaro
