#include "admin/administration.h"

#include <algorithm>

#include "common/files.h"
#include "web/replies.h"

namespace kelvaro {
namespace {

constexpr char kFirmwareUpload[] = "/uploadfrmw";
constexpr char kCertificateUpload[] = "/uploadssl";

// The only files that this side serves. The login page needs them, so anyone may have them.
constexpr std::string_view kImages[] = {"/logo-t1.png", "/refresh_blue.png", "/favicon-32x32.png", "/favicon-16x16.png",
                                        "/favicon.ico"};

bool is_image(std::string_view path) { return std::count(std::begin(kImages), std::end(kImages), path) > 0; }

// A page of another site can post a form into a window of ours, and every wrong password that it sends would cost the
// administrator's browser, which sends it, a wait. A browser names the page that made the post; a script names none.
bool comes_from_another_site(const Request& request) {
    if (request.mg_get_header("Sec-Fetch-Site") == "cross-site") return true;
    const auto origin = request.mg_get_header("Origin");
    if (!origin) return false;
    const auto host = request.last_header("Host");
    return !host || (*origin != "http://" + std::string(*host) && *origin != "https://" + std::string(*host));
}

std::string login_field(const Request& request, std::string_view name) {
    if (request.request_method != "POST" || request.uri != "/login_admin") return "";
    return mg_get_var(request.body, name, kLongestCredential + 1).value_or("");
}

}  // namespace

AdminPages AdminPages::load() {
    return {read_file_to_str("/www/kelvaro/login.html"), read_file_to_str("/www/kelvaro/admin.html")};
}

Administration::Administration(AdminServices services, AdminPages pages)
    : services_(std::move(services)),
      pages_(std::move(pages)),
      session_(services_.runner),
      login_throttle_(services_.clock, services_.clients.plan().size()),
      firmware_image_(services_.runner) {
    // The shipped configuration gives its time-out in milliseconds, and the page shows seconds.
    const int rad_timeout = services_.config.hotspot_config()->rad_timeout;
    services_.status.set_rad_timeout_value(rad_timeout == 8000 ? 8 : rad_timeout);
}

Handling Administration::handle(const Request& request, Connection& connection) {
    if (is_image(request.uri)) return Handling::not_handled;

    const bool get = request.request_method == "GET";
    const bool post = request.request_method == "POST";
    if (const AdminRoute route = get ? find_get_route(request.uri) : nullptr) {
        connection.send(call_api(route, request));
    } else if (get && request.uri == "/logout") {
        connection.send(log_out(request));
    } else if (post && (request.uri == kFirmwareUpload || request.uri == kCertificateUpload)) {
        receive_upload(request, connection);
    } else {
        connection.send(page_branch(request));
    }
    return Handling::handled;
}

// The cookie is not enough here: a browser would add it to a request that another site's page made.
std::string Administration::call_api(AdminRoute route, const Request& request) {
    if (!session_.query_check(request)) return json_reply(kNotAuthorized);
    AdminCall call{services_, session_, firmware_image_, Query(request.query_string)};
    return route(call);
}

// A browser adds the cookie to a form that another site's page posts here too, but only our page knows the token.
void Administration::receive_upload(const Request& request, Connection& connection) {
    if (!session_.cookie_check(request) || !session_.query_check(request)) {
        connection.send(json_reply(kNotAuthorized));
    } else if (request.uri == kFirmwareUpload) {
        connection.send(json_reply(firmware_image_.upload(request, connection)));
    } else {
        certificate_.upload(request, connection);
    }
}

// Any guest can ask for this path, and must not end the administrator's session with it.
std::string Administration::log_out(const Request& request) {
    if (session_.cookie_check(request) || session_.query_check(request)) session_.log_out();
    return login_redirect();
}

std::string Administration::page_branch(const Request& request) {
    if (request.uri == "/login.htm") return file_page_reply(pages_.login_page_text);
    if (request.mg_get_cookie("for_login", sizeof "yes") == "yes") return log_in(request);
    if (request.uri == "/admin.htm" && session_.cookie_check(request)) return file_page_reply(pages_.admin_page_text);
    return login_redirect();
}

std::string Administration::log_in(const Request& request) {
    const std::string user = login_field(request, "username");
    const std::string password = login_field(request, "password");
    // Without credentials this is a browser on its way to the login page, not a guess.
    if (user.empty() || password.empty() || comes_from_another_site(request)) return login_redirect();
    const auto station = services_.arp.arp_get_mac(request.remote_ip);
    if (!login_throttle_.admit(request.remote_ip, station)) return login_redirect();
    const auto token = session_.log_in(user, password);
    if (!token) return login_redirect();
    login_throttle_.succeeded(request.remote_ip, station);
    services_.status.refresh_uptime_users(services_.clients.client_count_get());
    services_.status.refresh_status_info();
    return login_ok_redirect(*token);
}

}  // namespace kelvaro
