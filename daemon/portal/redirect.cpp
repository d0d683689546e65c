#include "portal/redirect.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/encoding.h"
#include "common/text.h"

namespace kelvaro {
namespace {

// What a query value may hold as it stands. Portals expect addresses and URLs to come unencoded.
constexpr std::string_view kKeptInQuery = "-:./_~@?!$'()*,;=";

// What stands for itself both in the query and in the form: the query's own but the quote, which the form escapes.
constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-:./_~@?!$()*,;=";

// Looked up byte by byte, since every value of every redirect is.
constexpr auto kIsPlain = [] {
    std::array<bool, 256> plain{};
    for (const char c : kPlain) plain[static_cast<unsigned char>(c)] = true;
    return plain;
}();

// Room for one guest's redirect, so that neither text grows on the way.
constexpr std::size_t kRoomForQuery = 512;
constexpr std::size_t kRoomForBody = 2048;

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

bool is_plain(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) { return kIsPlain[static_cast<unsigned char>(c)]; });
}

// Addresses and names, which nearly every value is, go into both as they are, and the others are encoded for each.
void append_value(std::string& query, std::string& body, std::string_view value) {
    if (is_plain(value)) {
        query += value;
        body += value;
    } else {
        query += percent_encode(value, kKeptInQuery);
        body += html_escape(value);
    }
}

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
    std::string body;
    query.reserve(kRoomForQuery);
    body.reserve(kRoomForBody);
    append(body, {kBodyStart, R"(<form name="redirect" action=")"});
    body += is_plain(redirect.portal_url) ? std::string(redirect.portal_url) : html_escape(redirect.portal_url);
    body += "\" method=\"post\">\r\n";
    for (const auto& [name, value] : parameters) {
        query.append(query.empty() ? "?" : "&").append(name) += '=';
        body.append(R"(<input type="hidden" name=")").append(name).append(R"(" value=")");
        append_value(query, body, value);
        body += "\">\r\n";
    }
    body += kBodyEnd;

    return concat({kHeadStart, "Location: ", redirect.portal_url, query, "\r\n", kHeadEnd,
                   "Content-Length: ", std::to_string(body.size()), "\r\n\r\n", body});
}

}  // namespace kelvaro
