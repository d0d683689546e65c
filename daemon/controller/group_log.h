#pragma once

#include "common/log.h"

#define KELVARO_GROUP_INFO(...) ::kelvaro::log_msg(LOG_INFO, ::kelvaro::kControllerTag, 0, 0, __VA_ARGS__)
#define KELVARO_GROUP_ERROR(...) ::kelvaro::log_msg(LOG_ERR, ::kelvaro::kControllerTag, 0, 0, __VA_ARGS__)
