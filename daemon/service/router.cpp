#include "service/router.h"

#include "portal/ports.h"
#include "web/replies.h"

namespace kelvaro {
namespace {

// The firewall sends both addresses to the gateway's port 80; only the Host header still tells.
bool names_administration(const Request& request) {
    const auto host = request.last_header("Host");
    return host == "10.200.1.1" || host == "10.200.0.1:8089";
}

}  // namespace

RequestHandler http_request_handler(RequestHandler administration, RequestHandler captive) {
    return [administration = std::move(administration), captive = std::move(captive)](const Request& request,
                                                                                      Connection& connection) {
        // This 404 is the watchdog's sign of life.
        if (request.remote_ip == kLoopbackAddress) {
            connection.send(not_found_reply());
            return Handling::handled;
        }
        // The firewall keeps the wired uplink's requests away, but a PPPoE or modem uplink has a device of another
        // name, and what it brings is translated to us like the LAN's. Only the LAN's callers find either side.
        if (!is_inside_network(request.remote_ip)) return Handling::handled;
        const auto& side = names_administration(request) ? administration : captive;
        return side(request, connection);
    };
}

Shortcut captive_only(Shortcut shortcut) {
    return [shortcut = std::move(shortcut)](const Request& request) {
        const bool captive = request.remote_ip != kLoopbackAddress && is_inside_network(request.remote_ip) &&
                             !names_administration(request);
        return captive ? shortcut(request) : std::nullopt;
    };
}

ServerOptions web_server_options(const Profile& profile) {
    ServerOptions options;
    options.listening_ports = {{kGatewayPort}, {kCapturedHttpPort}};
    options.num_threads = profile.large_memory() ? 8 : 3;
    if (profile.large_memory()) options.listening_ports.push_back({kCapturedHttpsPort, true});
    return options;
}

}  // namespace kelvaro
