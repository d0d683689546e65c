#pragma once

#include <string>

#include "common/clock.h"

namespace kelvaro {

// The interface's hardware address, dashed. At boot the bridge may come late, so this keeps trying for 100 s; after
// that the access point goes by 17 random digits.
std::string get_iface_mac_text(const std::string& interface, Clock& clock);

}  // namespace kelvaro
