// The JSON interface that the login portal's pages call from the guest's browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "portal/portal_parts.h"
#include "web/request.h"

namespace kelvaro {

enum RouteSet : unsigned { kHotspotOffRoutes = 1, kLoggedInRoutes = 2, kGuestRoutes = 4 };

bool is_portal_api_path(std::string_view path);

// The reply of the set's route for this path; none when the set has no such route.
std::optional<std::string> portal_api_reply(const PortalParts& parts, RouteSet set, const Request& request);

}  // namespace kelvaro
