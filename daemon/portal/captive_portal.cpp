#include "portal/captive_portal.h"

#include <algorithm>
#include <iterator>

#include "common/encoding.h"
#include "common/text.h"
#include "portal/api.h"
#include "portal/device_type.h"
#include "portal/pages.h"
#include "portal/ports.h"
#include "web/file_reply.h"
#include "web/replies.h"

namespace kelvaro {
namespace {

constexpr char kWrongCredentials[] = "Wrong username or password, or expired account, or quota";
constexpr char kUnexpectedError[] = "Unexpected error";

constexpr std::size_t kLongestFilePath = 254;
constexpr std::size_t kLongestHost = 255;
constexpr std::string_view kLogoutAddress = "1.0.0.0";

// What stays as it is when a request's target is sent back as it came: its "%" too, since it is still encoded.
constexpr std::string_view kKeptInTarget = "-._~/?!$&'()*+,;=:@%";

// What may stand in a Host header, port and IPv6 brackets included.
constexpr std::string_view kHostCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._:[]";

// Parts of a page, which no browser would show a portal in place of.
constexpr std::string_view kIgnoredResources[] = {".jpg", "/favicon.ico", ".png", ".gif", ".css", ".js",  ".cab",
                                                  ".mp4", ".webm",        ".ogv", ".eot", ".svg", ".ttf", ".woff"};

bool is_ignored_resource(std::string_view uri) {
    return std::any_of(std::begin(kIgnoredResources), std::end(kIgnoredResources),
                       [&](std::string_view part) { return contains(uri, part); });
}

bool was_captured(const Request& request) {
    return request.local_port == kCapturedHttpPort || request.local_port == kCapturedHttpsPort;
}

// The Host header as it came; none when it is absent or could not name a host.
std::optional<std::string_view> wanted_host(const Request& request) {
    const auto host = request.last_header("Host");
    if (!host || host->empty() || host->size() > kLongestHost) return std::nullopt;
    if (host->find_first_not_of(kHostCharacters) != std::string_view::npos) return std::nullopt;
    return host;
}

// The name in lower case, without the port.
std::string host_name(std::string_view host) {
    const auto end = host.front() == '[' ? host.find(']') + 1 : host.find(':');
    return str_tolower(host.substr(0, end));
}

// Sends the browser to the same address on a new connection. The method and the body stay as they were.
std::string reconnect_reply(const Request& request, std::string_view host) {
    const bool over_tls = request.local_port == kCapturedHttpsPort;
    // The same address is the target as it was sent, "%2F" and all, yet it may bring no blank or line end into the
    // head.
    const std::string location =
        concat({over_tls ? "https://" : "http://", host, percent_encode(request.target, kKeptInTarget)});
    return concat({"HTTP/1.0 307 Temporary Redirect\r\nConnection: close\r\nLocation: ", location,
                   "\r\nCache-Control: no-store\r\nContent-Length: 0\r\n\r\n"});
}

}  // namespace

Handling CaptivePortal::handle(const Request& request, Connection& connection) const {
    if (names_a_file(request)) return Handling::not_handled;
    connection.send(dispatch(request));
    return Handling::handled;
}

std::optional<std::string> CaptivePortal::redirect_at_once(const Request& request) const {
    const bool any_page = request.request_method == "GET" && was_captured(request) && request.uri != kLoginPath &&
                          !is_portal_api_path(request.uri) && !is_ignored_resource(request.uri);
    if (!any_page || !parts_.hotspot.hotspot_enabled() || parts_.session_at(request.remote_ip)) return std::nullopt;

    const auto mac = parts_.arp.arp_get_mac(request.remote_ip);
    if (!mac || parts_.hotspot.is_whitelisted(*mac) || names_a_file(request)) return std::nullopt;
    return redirect(request, mac->colons());
}

bool CaptivePortal::names_a_file(const Request& request) const {
    const std::string path = parts_.document_root + request.uri;
    if (path.size() > kLongestFilePath || ends_with(path, "/")) return false;
    const auto status = mg_stat(path);
    return status && !status->is_directory;
}

std::string CaptivePortal::dispatch(const Request& request) const {
    if (request.local_port != kGatewayPort && !was_captured(request)) return not_found_reply();
    if (!parts_.hotspot.hotspot_enabled()) {
        return portal_api_reply(parts_, kHotspotOffRoutes, request).value_or(not_found_reply());
    }
    const auto session = parts_.session_at(request.remote_ip);
    if (session && was_captured(request)) {
        if (const auto host = another_host(request)) return reconnect_reply(request, *host);
    }
    if (is_ignored_resource(request.uri)) return {};
    return session ? serve_session(request, *session) : serve_newcomer(request);
}

std::optional<std::string_view> CaptivePortal::another_host(const Request& request) const {
    const auto host = wanted_host(request);
    if (!host) return std::nullopt;
    const std::string name = host_name(*host);
    if (name.empty()) return std::nullopt;
    const bool ours =
        name == kGatewayAddress.text() || name == kLogoutAddress || name == str_tolower(parts_.dns.ap_domain());
    return ours ? std::nullopt : host;
}

std::string CaptivePortal::serve_session(const Request& request, const Client& session) const {
    if (request.uri == "/logout" && was_captured(request)) return logout(request);
    if (auto reply = portal_api_reply(parts_, kLoggedInRoutes, request)) return std::move(*reply);
    return session_status_page(session);
}

std::string CaptivePortal::serve_newcomer(const Request& request) const {
    if (request.request_method != "GET" && request.request_method != "POST") return not_found_reply();
    if (request.uri == kLoginPath) return login(request);
    if (auto reply = portal_api_reply(parts_, kGuestRoutes, request)) return std::move(*reply);
    return portal_entry(request);
}

std::string CaptivePortal::portal_entry(const Request& request) const {
    const auto mac = parts_.arp.arp_get_mac(request.remote_ip);
    if (!mac) return {};
    if (parts_.hotspot.admit_device(*mac, request.remote_ip)) return close_window_page();
    return redirect(request, mac->colons());
}

std::string CaptivePortal::login(const Request& request) const {
    const std::string user = mg_get_var(request.form(), "username", 100).value_or("");
    const std::string password = mg_get_var(request.form(), "password", 100).value_or("");
    const std::string dst = mg_get_var(request.form(), "dst", 160).value_or("");
    if (user.empty() || password.empty()) return portal_entry(request);

    const auto mac = parts_.arp.arp_get_mac(request.remote_ip);
    if (!mac) return {};
    const auto back_to_portal = [&](const char* error) { return redirect(request, str_toupper(mac->colons()), error); };
    // The name goes on into log lines, the session backup and messages to other access points.
    if (has_control_character(user)) return back_to_portal(kWrongCredentials);

    const LoginResult result = parts_.hotspot.login({user, password, request.remote_ip, *mac}, device_type(request));
    switch (result.outcome) {
        case LoginResult::Outcome::accepted: return login_result_page(result.client, result.grant, dst);
        case LoginResult::Outcome::rejected: return back_to_portal(kWrongCredentials);
        case LoginResult::Outcome::radius_timeout: return result_reply("Radius Timeout");
        case LoginResult::Outcome::radius_error: return result_reply("Radius Error");
        case LoginResult::Outcome::no_slot: break;
    }
    return back_to_portal(kUnexpectedError);
}

std::string CaptivePortal::logout(const Request& request) const {
    parts_.hotspot.logout(request.remote_ip);
    const auto mac = parts_.arp.arp_get_mac(request.remote_ip);
    return mac ? redirect(request, mac->colons()) : "";
}

std::string CaptivePortal::redirect(const Request& request, std::string_view mac, std::string_view error) const {
    const auto config = parts_.config.hotspot_config();
    const std::string login_host = config->ip_based_auth == 1 ? kGatewayAddress.text() : parts_.dns.ap_domain();
    const std::string client_ip = request.remote_ip.text();

    PortalRedirect values;
    values.portal_url = parts_.profile.portal_url;
    values.gateway_mac = parts_.profile.gateway_mac;
    values.lan_bridge = parts_.profile.lan_bridge;
    values.login_host = login_host;
    values.login_over_https = parts_.profile.large_memory() && config->enabled_https_redir == 1;
    values.client_mac = mac;
    values.client_ip = client_ip;
    values.wanted_host = request.last_header("Host").value_or("").substr(0, kLongestHost);
    values.error = error;

    std::shared_ptr<const PortalRedirectPage> page;
    {
        auto kept = redirect_page_.lock();
        if (!*kept || !(*kept)->made_for(values)) *kept = std::make_shared<const PortalRedirectPage>(values);
        page = *kept;
    }
    return page->reply(values);
}

}  // namespace kelvaro
