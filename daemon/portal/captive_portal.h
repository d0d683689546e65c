#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/guarded.h"
#include "portal/portal_parts.h"
#include "portal/redirect.h"
#include "web/connection.h"

namespace kelvaro {

// Answers every request of a guest's device. Any thread may call.
class CaptivePortal {
public:
    explicit CaptivePortal(PortalParts parts) : parts_(std::move(parts)) {}

    Handling handle(const Request& request, Connection& connection) const;

    // The reply that `handle` would give, where that is plainly a newcomer's redirect. It is nearly every request, and
    // never waits: so it needs no worker, and goes on while they all wait for RADIUS.
    std::optional<std::string> redirect_at_once(const Request& request) const;

private:
    bool names_a_file(const Request& request) const;

    // The Host of a request that names none of ours. A guest who is logged in sends one only over a connection that
    // it opened before the login, which still leads here, while a new one would lead out.
    std::optional<std::string_view> another_host(const Request& request) const;

    // Each gives the reply; an empty one closes the connection in silence.
    std::string dispatch(const Request& request) const;
    std::string serve_session(const Request& request, const Client& session) const;
    std::string serve_newcomer(const Request& request) const;
    std::string portal_entry(const Request& request) const;
    std::string login(const Request& request) const;
    std::string logout(const Request& request) const;
    std::string redirect(const Request& request, std::string_view mac, std::string_view error = {}) const;

    const PortalParts parts_;

    // The redirect of the access point as it was last configured; a worker and the event thread may both need it.
    mutable Guarded<std::shared_ptr<const PortalRedirectPage>> redirect_page_;
};

}  // namespace kelvaro
