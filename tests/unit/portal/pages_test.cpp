#include "portal/pages.h"

#include <gmock/gmock.h>

#include "common/text.h"
#include "portal/device_type.h"
#include "portal/redirect.h"

namespace kelvaro {
namespace {

using testing::HasSubstr;
using testing::Not;

std::string row(const std::string& label, const std::string& value) {
    return "<th>" + label + "&nbsp;</th><td>&nbsp;" + value + "</td>";
}

TEST(Pages, OutsideTextAddsNoParameterAndNoMarkup) {
    PortalRedirect redirect;
    redirect.wanted_host = "a:80&mac=1#\"><b>%+\r\n";
    redirect.error = "Wrong, or expired";
    const std::string reply = portal_redirect_page(redirect);
    EXPECT_THAT(reply, HasSubstr("&link-orig=a:80%26mac=1%23%22%3E%3Cb%3E%25%2B%0D%0A&error=Wrong,%20or%20expired&"));
    EXPECT_THAT(reply, HasSubstr("value=\"a:80&amp;mac=1#&quot;&gt;&lt;b&gt;%+"));
    EXPECT_THAT(reply, HasSubstr("name=\"error\" value=\"Wrong, or expired\">"));
    // The query keeps a quote as it is, and the form may not.
    redirect.error = "it's";
    EXPECT_THAT(portal_redirect_page(redirect),
                AllOf(HasSubstr("&error=it's&"), HasSubstr("name=\"error\" value=\"it&#39;s\">")));

    Client client;
    client.user = "<b>";
    EXPECT_THAT(session_status_page(client), Not(HasSubstr("<b>")));
    EXPECT_THAT(login_result_page(client, {}, "http://a/\"><b>"), Not(HasSubstr("<b>")));
}

// Every byte of a redirect, whether its page is made for the guest or kept from another guest of the access point.
TEST(Pages, TheRedirectIsTheSameWhetherMadeOnceOrAfresh) {
    const std::string expected =
        "HTTP/1.0 302 Moved Temporarily \r\n"
        "Connection: close\r\n"
        "Expires: Fri, 01 Jan 1971 00:00:00 GMT\r\n"
        "Location: https://portal.example/login?s=1&t=\"x\"?identity=AA:BB:CC:00:11:22&hostname=10.200.0.1"
        "&server-name=server1&interface-name=br-lan&login-by=&mac=12:34:56:78:9a:bc&ip=10.200.3.4&username="
        "&link-login=radiusauth&link-orig=news.example:8080&error=it's&chap-id=&chap-challenge="
        "&link-login-only=https://ap.example/linkloginonly&link-orig-esc=&mac-esc="
        "&link-logout=http://1.0.0.0/logoff\r\n"
        "Content-Type: text/html\r\n"
        "Pragma: no-cache\r\n"
        "Cache-Control: no-cache, must-revalidate\r\n"
        "Content-Length: 1363\r\n"
        "\r\n"
        "<html>\r\n"
        "<head><title>...</title></head>\r\n"
        "<body>\r\n"
        "<center>Redirecting... Click Continue if nothing happens<br>\r\n"
        "<form name=\"redirect\" action=\"https://portal.example/login?s=1&amp;t=&quot;x&quot;\" method=\"post\">\r\n"
        "<input type=\"hidden\" name=\"identity\" value=\"AA:BB:CC:00:11:22\">\r\n"
        "<input type=\"hidden\" name=\"hostname\" value=\"10.200.0.1\">\r\n"
        "<input type=\"hidden\" name=\"server-name\" value=\"server1\">\r\n"
        "<input type=\"hidden\" name=\"interface-name\" value=\"br-lan\">\r\n"
        "<input type=\"hidden\" name=\"login-by\" value=\"\">\r\n"
        "<input type=\"hidden\" name=\"mac\" value=\"12:34:56:78:9a:bc\">\r\n"
        "<input type=\"hidden\" name=\"ip\" value=\"10.200.3.4\">\r\n"
        "<input type=\"hidden\" name=\"username\" value=\"\">\r\n"
        "<input type=\"hidden\" name=\"link-login\" value=\"radiusauth\">\r\n"
        "<input type=\"hidden\" name=\"link-orig\" value=\"news.example:8080\">\r\n"
        "<input type=\"hidden\" name=\"error\" value=\"it&#39;s\">\r\n"
        "<input type=\"hidden\" name=\"chap-id\" value=\"\">\r\n"
        "<input type=\"hidden\" name=\"chap-challenge\" value=\"\">\r\n"
        "<input type=\"hidden\" name=\"link-login-only\" value=\"https://ap.example/linkloginonly\">\r\n"
        "<input type=\"hidden\" name=\"link-orig-esc\" value=\"\">\r\n"
        "<input type=\"hidden\" name=\"mac-esc\" value=\"\">\r\n"
        "<input type=\"hidden\" name=\"link-logout\" value=\"http://1.0.0.0/logoff\">\r\n"
        "<input type=\"submit\" value=\"continue\">\r\n"
        "</form>\r\n"
        "<script language=\"JavaScript\">\r\n"
        "<!--\r\n"
        "   document.redirect.submit();\r\n"
        "//-->\r\n"
        "</script></center>\r\n"
        "</body>\r\n"
        "</html>\r\n";
    const PortalRedirect guest{"https://portal.example/login?s=1&t=\"x\"",
                               "AA:BB:CC:00:11:22",
                               "br-lan",
                               "ap.example",
                               true,
                               "12:34:56:78:9a:bc",
                               "10.200.3.4",
                               "news.example:8080",
                               "it's"};
    EXPECT_EQ(portal_redirect_page(guest), expected);

    PortalRedirect earlier = guest;
    earlier.client_mac = "02:00:00:00:00:01";
    earlier.client_ip = "10.200.9.9";
    earlier.wanted_host = "a&b<\"c\">%";
    earlier.error = "Unexpected error";
    const PortalRedirectPage page(earlier);
    ASSERT_TRUE(page.made_for(guest));
    EXPECT_NE(page.reply(earlier), expected);
    EXPECT_EQ(page.reply(guest), expected);

    // Any value of the access point's own calls for a page of its own.
    PortalRedirect moved = guest;
    moved.login_over_https = false;
    EXPECT_FALSE(page.made_for(moved));
    moved = guest;
    moved.login_host = "10.200.0.1";
    EXPECT_FALSE(page.made_for(moved));
}

TEST(Pages, TheResultLeadsOnlyToWebAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"HTTPS://a/?b=1&c", "HTTPS://a/?b=1&amp;c"}, {"javascript:go('http://a')", ""}, {"//a", ""}, {"", ""}};
    for (const auto& [dst, shown] : cases) {
        EXPECT_THAT(login_result_page({}, {}, dst), AllOf(HasSubstr(concat({"content=\"0;URL=", shown, "\""})),
                                                          HasSubstr(concat({"action=\"", shown, "\""}))));
    }
}

TEST(Pages, TheStatusShowsWhatIsLeftAndWhatIsUsed) {
    Client client;
    EXPECT_THAT(session_status_page(client),
                AllOf(HasSubstr(row("Time", "UNLIMITED")), HasSubstr(row("Bandwidth", "UNLIMITED"))));

    client.unlimited_time = false;
    client.time_left = 40 * 86400 + 3723;
    client.quota = 5ULL << 30;
    client.down_total = (3 << 20) - 1;
    client.up_total = 1 << 20;
    EXPECT_THAT(session_status_page(client),
                AllOf(HasSubstr(row("Time", "40.01:02:03")), HasSubstr(row("Bandwidth", "5120 MB")),
                      HasSubstr(row("Downloaded", "2 MB")), HasSubstr(row("Uploaded", "1 MB"))));
}

TEST(DeviceType, TheFirstRowThatMatchesTheLastHeaderDecides) {
    Request request;
    EXPECT_EQ(device_type(request), "");
    const std::pair<const char*, const char*> agents[] = {{"Mozilla/5.0 (Windows Phone 10.0; Android 6.0)", "Android"},
                                                          {"Mozilla/5.0 (X11; Linux x86_64)", "Linux"},
                                                          {"curl/8", "N/A"}};
    for (const auto& [agent, type] : agents) {
        request.http_headers.push_back({"user-agent", agent});
        EXPECT_EQ(device_type(request), type);
    }
}

}  // namespace
}  // namespace kelvaro
