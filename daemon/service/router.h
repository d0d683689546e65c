#pragma once

#include "config/profile.h"
#include "web/connection.h"
#include "web/server_options.h"

namespace kelvaro {

// The web server's handler. It answers the watchdog's probe itself, closes a request from beyond the LAN and the staff
// networks, and gives every other request to one of the two sides, by the host that the browser asked for.
RequestHandler http_request_handler(RequestHandler administration, RequestHandler captive);

// Offers the shortcut only those requests that the handler would give to the captive side.
Shortcut captive_only(Shortcut shortcut);

// The listeners and workers that this access point has the memory for.
ServerOptions web_server_options(const Profile& profile);

}  // namespace kelvaro
