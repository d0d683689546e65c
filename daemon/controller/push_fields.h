// What a configuration push asks for, before anything is done about it.
#pragma once

#include <vector>

#include "controller/message.h"
#include "device/wifi.h"

namespace kelvaro {

// The fields that count as given. A value that cannot be stored as it stands is logged and left out, never cut.
Fields usable_push_fields(const Fields& push);

// In the order in which they are to be stored.
std::vector<WifiSetting> pushed_wifi_settings(const Fields& push, int radio_count);

}  // namespace kelvaro
