#include "clients/device_whitelist.h"

namespace kelvaro {

void DeviceWhitelist::devwl_add(const DevwlNode& node) {
    const auto nodes = devwl_list_.lock();
    for (auto& known : *nodes) {
        if (known.mac != node.mac) continue;
        known.ip = node.ip;
        return;
    }
    nodes->push_back(node);
}

std::optional<DevwlNode> DeviceWhitelist::devwl_find_by_mac(const Mac& mac) const {
    const auto nodes = devwl_list_.lock();
    for (const auto& node : *nodes) {
        if (node.mac == mac) return node;
    }
    return std::nullopt;
}

}  // namespace kelvaro
