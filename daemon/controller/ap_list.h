// The hosts of the WAN subnet, what they have told us, and which of them leads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/clock.h"
#include "controller/message.h"
#include "controller/wifi_lists.h"

namespace kelvaro {

struct ApNode {
    Ipv4 ip;
    bool replied = false;  // to our poll
    bool is_master = false;
    double points = 0.0;
    Fields status;  // the values that we only pass on to the controller service
    Radios radios;
    std::string custom_whitelist;
    std::string stats071;  // its last statistics report, until we have forwarded it
    Instant status_time;

    std::string mac() const { return field_value(status, Field::mac); }

    // It is an access point, and we have heard from it lately.
    bool is_fresh(Instant now) const;

    // For a host that does not answer: it stands in no election until it does again.
    void reset();
};

// Hosts are only ever appended, access points or not.
class ApList {
public:
    // Does nothing for a known address.
    void kctrl_ap_list_add(Ipv4 ip);

    // The pointers hold until the next addition.
    ApNode* kctrl_ap_list_find_ip(Ipv4 ip);
    const ApNode* kctrl_ap_list_find_mac(std::string_view mac) const;

    std::vector<Ipv4> addresses() const;
    std::optional<Ipv4> master() const;

    // The most points win, and among equals the earliest host. Nobody votes: every access point learns the same points
    // and so comes to the same result. True when there is a master now that was not one before.
    bool kctrl_elect_master();

    // Takes a status answer or the custom-whitelist message that follows it. One from an unknown host is dropped.
    void kctrl_msg_store_status(std::string_view text, Instant now);

    // Keeps a statistics report with the node that it names.
    void store_stats(std::string_view text, Instant now);

    auto begin() { return nodes_.begin(); }
    auto end() { return nodes_.end(); }

private:
    void forget_former_address(const std::string& mac, std::optional<Ipv4> present);

    std::vector<ApNode> nodes_;
};

// What a master tells the controller service about one access point.
std::string kctrl_msg_build_node_report(const ApNode& node, std::string_view master_mac);
std::string kctrl_msg_build_node_whitelist(const ApNode& node);

}  // namespace kelvaro
