// The contract with the login portal: all that it needs to send a guest's credentials back to us.
#pragma once

#include <array>
#include <cstddef>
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

// The redirect of one access point, whose head and form are encoded once: a guest's reply only adds the guest's own
// values between their pieces. It is never changed once made, so that any thread may use it.
class PortalRedirectPage {
public:
    // Takes the access point's values only; the guest's are left to `reply`.
    explicit PortalRedirectPage(const PortalRedirect& access_point);

    // Whether it was made from the same values of the access point.
    bool made_for(const PortalRedirect& access_point) const;

    // A 302 reply. Its body is a form that submits the same values, for a client that does not follow it.
    std::string reply(const PortalRedirect& guest) const;

private:
    static constexpr std::size_t kGuestValues = 4;

    std::string portal_url_;
    std::string gateway_mac_;
    std::string lan_bridge_;
    std::string login_host_;
    bool login_over_https_;

    // Around the guest's values: the head up to the length of the body, and the body.
    std::array<std::string, kGuestValues + 1> head_;
    std::array<std::string, kGuestValues + 1> body_;
    std::size_t head_size_ = 0;
    std::size_t body_size_ = 0;
};

// The same reply, made afresh.
std::string portal_redirect_page(const PortalRedirect& redirect);

}  // namespace kelvaro
