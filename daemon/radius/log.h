#pragma once

#include "common/log.h"

// A message of the packet layer; `errnum` is 0 or an errno value.
#define RADIUS_LOG(priority, errnum, ...) ::kelvaro::log_msg(priority, "radius", __LINE__, errnum, __VA_ARGS__)
