#pragma once

#include <string>

#include "web/request.h"

namespace kelvaro {

// What kind of device the User-Agent names: "N/A" for an unknown one, empty without that header.
std::string device_type(const Request& request);

}  // namespace kelvaro
