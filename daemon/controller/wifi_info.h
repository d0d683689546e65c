#pragma once

#include <cstddef>
#include <string>

#include "common/guarded.h"
#include "common/uci.h"
#include "controller/wifi_lists.h"

namespace kelvaro {

// This access point's networks and radios as last read. Reading them takes a dozen commands, so it is done only when
// they have changed. Any thread may call.
class OwnWifiInfo {
public:
    OwnWifiInfo(Runner& runner, const Uci& uci, std::string phy_directory = "/sys/class/ieee80211")
        : runner_(runner), uci_(uci), phy_directory_(std::move(phy_directory)) {}

    void kctrl_wifi_info_refresh();

    // The Wi-Fi values of a status answer.
    Fields status() const;

    // As many as the first refresh that found any.
    int radio_count() const { return info_.lock()->radio_count; }

private:
    struct Info {
        Fields networks;
        Radios radios;
        int radio_count = 0;
    };

    void read_networks(Fields& networks) const;
    void read_radios(Info& info) const;

    Runner& runner_;
    const Uci& uci_;
    std::string phy_directory_;
    std::mutex refreshing_;  // so that the later of two refreshes also has the last word
    Guarded<Info> info_;
};

}  // namespace kelvaro
