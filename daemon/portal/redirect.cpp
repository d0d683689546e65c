#include "portal/redirect.h"

#include <algorithm>
#include <array>
#include <optional>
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

template <std::size_t N>
std::size_t total_size(const std::array<std::string, N>& pieces) {
    std::size_t size = 0;
    for (const auto& piece : pieces) size += piece.size();
    return size;
}

}  // namespace

PortalRedirectPage::PortalRedirectPage(const PortalRedirect& access_point)
    : portal_url_(access_point.portal_url),
      gateway_mac_(access_point.gateway_mac),
      lan_bridge_(access_point.lan_bridge),
      login_host_(access_point.login_host),
      login_over_https_(access_point.login_over_https) {
    const std::string login_url = concat({login_over_https_ ? "https://" : "http://", login_host_, kLoginPath});
    // Those without a value are the guest's, in the order that `reply` gives them.
    const std::pair<std::string_view, std::optional<std::string_view>> parameters[] = {
        {"identity", gateway_mac_},
        {"hostname", "10.200.0.1"},
        {"server-name", "server1"},
        {"interface-name", lan_bridge_},
        {"login-by", ""},
        {"mac", std::nullopt},
        {"ip", std::nullopt},
        {"username", ""},
        {"link-login", "radiusauth"},
        {"link-orig", std::nullopt},
        {"error", std::nullopt},
        {"chap-id", ""},
        {"chap-challenge", ""},
        {"link-login-only", login_url},
        {"link-orig-esc", ""},
        {"mac-esc", ""},
        {"link-logout", "http://1.0.0.0/logoff"},
    };

    std::size_t piece = 0;
    append(head_[0], {kHeadStart, "Location: ", portal_url_});
    append(body_[0], {kBodyStart, R"(<form name="redirect" action=")"});
    body_[0] += is_plain(portal_url_) ? portal_url_ : html_escape(portal_url_);
    body_[0] += "\" method=\"post\">\r\n";
    bool first = true;
    for (const auto& [name, value] : parameters) {
        head_[piece].append(first ? "?" : "&").append(name) += '=';
        body_[piece].append(R"(<input type="hidden" name=")").append(name).append(R"(" value=")");
        first = false;
        if (value) {
            append_value(head_[piece], body_[piece], *value);
        } else {
            ++piece;
        }
        body_[piece] += "\">\r\n";
    }
    append(head_[piece], {"\r\n", kHeadEnd, "Content-Length: "});
    body_[piece] += kBodyEnd;
    head_size_ = total_size(head_);
    body_size_ = total_size(body_);
}

bool PortalRedirectPage::made_for(const PortalRedirect& access_point) const {
    return access_point.portal_url == portal_url_ && access_point.gateway_mac == gateway_mac_ &&
           access_point.lan_bridge == lan_bridge_ && access_point.login_host == login_host_ &&
           access_point.login_over_https == login_over_https_;
}

std::string PortalRedirectPage::reply(const PortalRedirect& guest) const {
    const std::array<std::string_view, kGuestValues> values = {guest.client_mac, guest.client_ip, guest.wanted_host,
                                                               guest.error};
    // Only a value that is not plain needs texts of its own.
    std::array<std::string, kGuestValues> encoded_for_query;
    std::array<std::string, kGuestValues> encoded_for_body;
    std::array<std::string_view, kGuestValues> in_query = values;
    std::array<std::string_view, kGuestValues> in_body = values;
    std::size_t query_size = 0;
    std::size_t body_size = body_size_;
    for (std::size_t i = 0; i < kGuestValues; ++i) {
        if (!is_plain(values[i])) {
            encoded_for_query[i] = percent_encode(values[i], kKeptInQuery);
            encoded_for_body[i] = html_escape(values[i]);
            in_query[i] = encoded_for_query[i];
            in_body[i] = encoded_for_body[i];
        }
        query_size += in_query[i].size();
        body_size += in_body[i].size();
    }
    const std::string length = std::to_string(body_size);

    std::string reply;
    reply.reserve(head_size_ + query_size + length.size() + 4 + body_size);
    reply += head_[0];
    for (std::size_t i = 0; i < kGuestValues; ++i) reply.append(in_query[i]).append(head_[i + 1]);
    reply.append(length).append("\r\n\r\n").append(body_[0]);
    for (std::size_t i = 0; i < kGuestValues; ++i) reply.append(in_body[i]).append(body_[i + 1]);
    return reply;
}

std::string portal_redirect_page(const PortalRedirect& redirect) {
    return PortalRedirectPage(redirect).reply(redirect);
}

}  // namespace kelvaro
