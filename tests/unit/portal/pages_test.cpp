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
