// What start-up puts right in the base system's settings. Each changes them only the first time.
#pragma once

#include <cstddef>

#include "common/uci.h"

namespace kelvaro {

// Narrows the first radio from the 80 MHz that the base system gives it to 40 MHz.
void radio0_htmode_fix(Uci& uci);

// Puts the hotspot's network on each radio into the mobility domain that all our access points share.
void wifi_fast_roaming_setup(Uci& uci, std::size_t radio_count);

// Has the base system's firewall keep the LAN from the internet until the daemon takes over.
void firewall_default_rules_ensure(Uci& uci);

}  // namespace kelvaro
