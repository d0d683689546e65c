// The pages that we show a guest ourselves. Each function gives a whole reply.
#pragma once

#include <string>
#include <string_view>

#include "clients/client.h"
#include "radius/grant.h"

namespace kelvaro {

std::string session_status_page(const Client& client);

// Leads on to `dst` at once. One that is not an http or https URL counts as empty.
std::string login_result_page(const Client& client, const Grant& grant, std::string_view dst);

// For a device that needs no login: closes the window that its system opened for one.
std::string close_window_page();

}  // namespace kelvaro
