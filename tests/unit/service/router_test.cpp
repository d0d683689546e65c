#include "service/router.h"

#include <gmock/gmock.h>

#include "support/fake_connection.h"

namespace kelvaro {
namespace {

struct Sides {
    std::string served;

    RequestHandler side(const char* name) {
        return [this, name](const Request&, Connection& connection) {
            served = name;
            connection.send(name);
            return Handling::handled;
        };
    }
};

Request request_from(Ipv4 remote, const char* host) {
    Request request;
    request.request_method = "GET";
    request.uri = "/";
    request.remote_ip = remote;
    request.http_headers = {{"Host", host}};
    return request;
}

// Over PPPoE or a modem the uplink's device is not the one that the firewall knows, and the internet's requests reach
// the web server: they must find neither side.
TEST(Router, OnlyAddressesOfOursReachEitherSide) {
    const SlotPlan plan(128);
    const struct {
        Ipv4 remote;
        const char* host;
        const char* served;
        bool shortcut;
    } cases[] = {
        {Ipv4(10, 200, 0, 17), "www.example", "captive", true},
        {Ipv4(10, 200, 0, 17), "10.200.1.1", "administration", false},
        {Ipv4(192, 168, 55, 9), "10.200.0.1:8089", "administration", false},
        {Ipv4(198, 51, 100, 7), "10.200.1.1", "", false},
        {Ipv4(198, 51, 100, 7), "www.example", "", false},
        {Ipv4(10, 200, 64, 1), "www.example", "", false},
        {kLoopbackAddress, "www.example", "", false},
    };
    for (const auto& each : cases) {
        Sides sides;
        const auto handler = http_request_handler(plan, sides.side("administration"), sides.side("captive"));
        const auto shortcut = captive_only(plan, [](const Request&) { return std::optional<std::string>("redirect"); });
        FakeConnection connection;
        const Request request = request_from(each.remote, each.host);
        EXPECT_EQ(handler(request, connection), Handling::handled);
        EXPECT_EQ(sides.served, each.served) << each.remote.text() << ' ' << each.host;
        EXPECT_EQ(shortcut(request).has_value(), each.shortcut) << each.remote.text() << ' ' << each.host;
        const bool probe = each.remote == kLoopbackAddress;
        EXPECT_EQ(connection.sent.rfind(probe ? "HTTP/1.0 404" : each.served, 0), 0u) << connection.sent;
        EXPECT_EQ(connection.sent.empty(), !probe && !*each.served);
    }
}

}  // namespace
}  // namespace kelvaro
