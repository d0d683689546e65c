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

// Over PPPoE or a modem the uplink's device is not the one that the firewall knows, and the internet's requests are
// translated to us like the LAN's: they must find neither side.
TEST(Router, OnlyCallersOfTheLanAndTheStaffNetworksFindEitherSide) {
    const struct {
        Ipv4 remote;
        const char* host;
        const char* served;
        bool shortcut;
    } cases[] = {
        {Ipv4(10, 200, 0, 17), "www.example", "captive", true},
        {Ipv4(10, 200, 64, 5), "www.example", "captive", true},
        {Ipv4(10, 200, 0, 17), "10.200.1.1", "administration", false},
        {Ipv4(192, 168, 57, 9), "10.200.0.1:8089", "administration", false},
        {Ipv4(192, 168, 58, 9), "10.200.1.1", "", false},
        {Ipv4(10, 201, 0, 17), "www.example", "", false},
        {Ipv4(198, 51, 100, 7), "10.200.1.1", "", false},
        {Ipv4(100, 64, 0, 10), "www.example", "", false},
        {kLoopbackAddress, "www.example", "", false},
    };
    for (const auto& each : cases) {
        Sides sides;
        const auto handler = http_request_handler(sides.side("administration"), sides.side("captive"));
        const auto shortcut = captive_only([](const Request&) { return std::optional<std::string>("redirect"); });
        Request request;
        request.request_method = "GET";
        request.uri = "/";
        request.remote_ip = each.remote;
        request.http_headers = {{"Host", each.host}};
        FakeConnection connection;
        const auto context = each.remote.text() + ", " + each.host;

        EXPECT_EQ(handler(request, connection), Handling::handled);
        EXPECT_EQ(sides.served, each.served) << context;
        EXPECT_EQ(shortcut(request).has_value(), each.shortcut) << context;
        const bool probe = each.remote == kLoopbackAddress;
        EXPECT_EQ(connection.sent.rfind(probe ? "HTTP/1.0 404" : each.served, 0), 0u) << context;
        EXPECT_EQ(connection.sent.empty(), !probe && !*each.served) << context;
    }
}

}  // namespace
}  // namespace kelvaro
