#include "firewall/shaper.h"

#include <algorithm>

#include "common/log.h"
#include "common/text.h"

namespace kelvaro {
namespace {

constexpr unsigned kNoNode = 0;

std::string hex(std::uint16_t number) { return str_format("%#x", number); }

// Deleting a filter without its handle drops every filter of that priority, and with them the other guests' limits.
// We choose the handles, so that none has to be looked up; 800 is the table of the first u32 filter on a qdisc.
std::string handle(unsigned node) { return str_format("800::%x", node); }

// 3/16 of a second's worth, but several full packets even at the lowest rates: with less, TCP stalls.
std::uint64_t burst_kbit(const Rate& rate) { return std::max<std::uint64_t>(rate.kbit() / 8 * 3 / 2, 96); }

void complain(const char* direction, const Slot& slot, const Rate& rate) {
    KELVARO_LOG(LOG_WARNING, "Cannot apply %s rate '%s' to %s", direction, rate.text().c_str(), slot.ip.text().c_str());
}

}  // namespace

void Shaper::load_modules() {
    for (const char* module : {"cls_fw", "cls_u32", "sch_htb", "sch_sfq", "sch_ingress", "act_police"}) {
        runner_.succeeds({"insmod", module});
    }
}

void Shaper::reset_roots() {
    remove_roots();
    for (const auto& device : all_devices()) {
        runner_.tc_run("qdisc add dev %s handle ffff: ingress", {device});
        runner_.tc_run("qdisc add dev %s root handle 1: htb default 30", {device});
    }
}

void Shaper::remove_roots() {
    for (const auto& device : all_devices()) {
        runner_.tc_run("qdisc del dev %s handle ffff: ingress", {device});
        runner_.tc_run("qdisc del dev %s root handle 1: htb default 30", {device});
    }
    shaped_.clear();
    taken_nodes_.reset();
}

void Shaper::shape(const Slot& slot, const Rate& down, const Rate& up) {
    unshape(slot);
    const unsigned node = take_node();
    shaped_[slot.ip] = {node, down.usable() && node != kNoNode, up.usable() && node != kNoNode, down};
    const Shaped& limits = shaped_[slot.ip];
    for (const auto& device : devices_of(slot)) {
        const bool down_limited = limits.download && limit_download(device, slot, node, down);
        const bool up_limited = limits.upload && limit_upload(device, slot, node, up);
        if (!down_limited && !down.text().empty()) complain("download", slot, down);
        if (!up_limited && !up.text().empty()) complain("upload", slot, up);
    }
}

void Shaper::unshape(const Slot& slot) {
    const auto entry = shaped_.extract(slot.ip);
    if (!entry) return;
    const Shaped& limits = entry.mapped();
    const std::string own = handle(limits.node);
    for (const auto& device : devices_of(slot)) {
        if (limits.upload) {
            runner_.tc_run("filter del dev %s parent ffff:0 protocol ip prio 50 handle %s u32", {device, own});
        }
        if (limits.download) {
            runner_.tc_run("filter del dev %s parent 1:0 protocol ip prio 1 handle %s u32", {device, own});
            runner_.tc_run("class del dev %s parent 1:0 classid 1:%s htb rate %s ceil %s",
                           {device, hex(slot.class_a), limits.down.text(), limits.down.text()});
        }
    }
    taken_nodes_.reset(limits.node);
}

bool Shaper::limit_download(const std::string& device, const Slot& slot, unsigned node, const Rate& rate) {
    return runner_.tc_run("class add dev %s parent 1:0 classid 1:%s htb rate %s ceil %s",
                          {device, hex(slot.class_a), rate.text(), rate.text()}) &&
           runner_.tc_run("filter add dev %s parent 1:0 protocol ip prio 1 handle %s u32 match ip dst %s flowid 1:%s",
                          {device, handle(node), slot.ip.text(), hex(slot.class_a)});
}

bool Shaper::limit_upload(const std::string& device, const Slot& slot, unsigned node, const Rate& rate) {
    return runner_.tc_run(
        "filter add dev %s parent ffff:0 protocol ip prio 50 handle %s u32 match ip src %s "
        "police rate %s burst %skbit drop flowid ffff:%s",
        {device, handle(node), slot.ip.text(), rate.text(), std::to_string(burst_kbit(rate)), hex(slot.class_b)});
}

unsigned Shaper::take_node() {
    for (unsigned node = 1; node < taken_nodes_.size(); ++node) {
        if (taken_nodes_[node]) continue;
        taken_nodes_.set(node);
        return node;
    }
    return kNoNode;
}

std::vector<std::string> Shaper::staff_devices() const {
    std::vector<std::string> devices = profile_.wifi_ifaces;
    for (auto& radio : devices) radio += "-1";
    return devices;
}

std::vector<std::string> Shaper::all_devices() const {
    auto devices = staff_devices();
    devices.insert(devices.begin(), profile_.lan_bridge);
    return devices;
}

std::vector<std::string> Shaper::devices_of(const Slot& slot) const {
    return slot.on_lan() ? std::vector<std::string>{profile_.lan_bridge} : staff_devices();
}

}  // namespace kelvaro
