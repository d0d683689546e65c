// The walled-garden list as the controller service sees it: switchable groups above a separator line, and the
// administrator's own entries below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controller/message.h"

namespace kelvaro {

// A flag for each group, and the custom entries.
Fields garden_status(std::string_view list);

// The group part that a push asks for: only the groups that it switches on. None when it names no group.
std::optional<std::string> pushed_groups(const Fields& push);

// The list with one of its parts replaced.
std::string kctrl_whitelist_write_groups(std::string_view list, std::string_view groups);
std::string kctrl_whitelist_write_custom(std::string_view list, std::string_view custom);

}  // namespace kelvaro
