#include "portal/redirect.h"

#include <utility>

#include "common/encoding.h"
#include "common/text.h"

namespace kelvaro {
namespace {

// What a query value may hold as it stands. Portals expect addresses and URLs to come unencoded.
constexpr std::string_view kKeptInQuery = "-:./_~@?!$'()*,;=";

constexpr std::string_view kHeadStart =
    "HTTP/1.0 302 Moved Temporarily \r\n"
    "Connection: close\r\n"
    "Expires: Fri, 01 Jan 1971 00:00:00 GMT\r\n";

constexpr std::string_view kHeadEnd =
    "Content-Type: text/html\r\n"
    "Pragma: no-cache\r\n"
    "Cache-Control: no-cache, must-revalidate\r\n";

constexpr std::string_view kBodyStart =
    "<html>\r\n"
    "<head><title>...</title></head>\r\n"
    "<body>\r\n"
    "<center>Redirecting... Click Continue if nothing happens<br>\r\n";

constexpr std::string_view kBodyEnd =
    "<input type=\"submit\" value=\"continue\">\r\n"
    "</form>\r\n"
    "<script language=\"JavaScript\">\r\n"
    "<!--\r\n"
    "   document.redirect.submit();\r\n"
    "//-->\r\n"
    "</script></center>\r\n"
    "</body>\r\n"
    "</html>\r\n";

}  // namespace

std::string portal_redirect_page(const PortalRedirect& redirect) {
    const std::string login_url =
        concat({redirect.login_over_https ? "https://" : "http://", redirect.login_host, kLoginPath});
    const std::pair<std::string_view, std::string_view> parameters[] = {
        {"identity", redirect.gateway_mac},
        {"hostname", "10.200.0.1"},
        {"server-name", "server1"},
        {"interface-name", redirect.lan_bridge},
        {"login-by", ""},
        {"mac", redirect.client_mac},
        {"ip", redirect.client_ip},
        {"username", ""},
        {"link-login", "radiusauth"},
        {"link-orig", redirect.wanted_host},
        {"error", redirect.error},
        {"chap-id", ""},
        {"chap-challenge", ""},
        {"link-login-only", login_url},
        {"link-orig-esc", ""},
        {"mac-esc", ""},
        {"link-logout", "http://1.0.0.0/logoff"},
    };

    std::string query;
    std::string body = concat(
        {kBodyStart, R"(<form name="redirect" action=")", html_escape(redirect.portal_url), "\" method=\"post\">\r\n"});
    for (const auto& [name, value] : parameters) {
        append(query, {query.empty() ? "?" : "&", name, "=", percent_encode(value, kKeptInQuery)});
        append(body, {R"(<input type="hidden" name=")", name, R"(" value=")", html_escape(value), "\">\r\n"});
    }
    body += kBodyEnd;

    return concat({kHeadStart, "Location: ", redirect.portal_url, query, "\r\n", kHeadEnd,
                   "Content-Length: ", std::to_string(body.size()), "\r\n\r\n", body});
}

}  // namespace kelvaro
