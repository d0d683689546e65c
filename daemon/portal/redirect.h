// The contract with the login portal: all that it needs to send a guest's credentials back to us.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

inline constexpr std::string_view kLoginPath = "/linkloginonly";

struct PortalRedirect {
    std::string_view portal_url;
    std::string_view gateway_mac;
    std::string_view lan_bridge;
    std::string_view login_host;
    bool login_over_https = false;

    std::string_view client_mac;
    std::string_view client_ip;
    std::string_view wanted_host;
    std::string_view error;
};

// A 302 reply. Its body is a form that submits the same values, for a client that does not follow it.
std::string portal_redirect_page(const PortalRedirect& redirect);

}  // namespace kelvaro
