#include "radius/packet.h"

#include <gmock/gmock.h>

#include "common/encoding.h"
#include "radius/attributes.h"
#include "radius/grant.h"
#include "radius/requests.h"
#include "support/fake_radius_server.h"

namespace kelvaro {
namespace {

using namespace attribute;
using testing::ElementsAre;

RadiusPacket from_digits(std::string_view digits) { return RadiusPacket::parse(from_hex(digits).value()).value(); }

RadiusPacket empty_accept() { return RadiusPacket::radius_default_pack(RadiusCode::access_accept); }

Grant grant_of(const FakeRadiusServer::Attributes& attributes, std::string_view rate_limit = {}) {
    auto accept = FakeRadiusServer::reply_to(empty_accept(), RadiusCode::access_accept, attributes);
    if (!rate_limit.empty()) accept.radius_add_attr(kMikrotikRateLimit, rate_limit);
    return read_grant(accept);
}

TEST(RadiusPacket, AgreesWithTheExampleOfRfc2865) {
    const auto request = from_digits(
        "010000380f403f9473978057bd83d5cb98f4227a01066e656d6f02120dbe708d93d413ce3196e43f782a0aee"
        "0406c0a80110050600000003");
    const auto accept = from_digits("0200002686fe220e7624ba2a1005f6bf9b55e0b20606000000010f06000000000e06c0a80103");
    EXPECT_EQ(request.radius_password_hide("arctangent", kTestSecret), request.radius_find_attr(kUserPassword));
    EXPECT_TRUE(accept.is_signed(kTestSecret, &request));
    EXPECT_FALSE(accept.is_signed("another", &request));
}

TEST(RadiusPacket, RefusesWhatDoesNotFitAndStaysAsItWas) {
    auto packet = empty_accept();
    EXPECT_FALSE(packet.radius_add_attr(kUserName, std::string(254, 'x')));
    EXPECT_FALSE(packet.radius_add_attr(kMikrotikRateLimit, std::string(248, 'x')));
    EXPECT_TRUE(packet.radius_add_attr(kMikrotikRateLimit, std::string(247, 'x')));
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(packet.radius_add_attr(kUserName, std::string(253, 'x')));
    EXPECT_FALSE(packet.radius_add_attr(kUserName, std::string(250, 'x')));
    EXPECT_TRUE(packet.radius_add_attr(kUserName, std::string(249, 'x')));
    EXPECT_EQ(RadiusPacket::parse(packet.bytes()).value().bytes().size(), 4096U);
}

TEST(RadiusPacket, FindsNothingInBrokenAttributes) {
    for (const std::string attributes : {
             "1b",                        // no length
             "01001b0600000001",          // a length of 0 comes first
             "1b0700000001",              // runs past the packet
             "1b05000001",                // too short for an integer
             "1a0c00003a8c11ff00000001",  // the sub-attribute runs past its attribute
             "1a0500003a",                // no room for the vendor
         }) {
        const std::string header = str_format("020000%02zx", 20 + attributes.size() / 2) + std::string(32, '0');
        const Grant grant = read_grant(from_digits(header + attributes));
        EXPECT_EQ(grant.session_timeout, 0) << attributes;
        EXPECT_EQ(grant.quota, 0U) << attributes;
    }
    EXPECT_FALSE(RadiusPacket::parse(empty_accept().bytes().substr(1)));
    EXPECT_FALSE(RadiusPacket::parse(empty_accept().bytes() + 'x'));
}

TEST(Grant, ReadsTheRates) {
    const struct {
        const char* rate_limit;
        std::uint32_t wispr_up, wispr_down;
        const char* up_and_down;
    } cases[] = {
        {"512k/1M", 0, 0, "512kbit 1mbit"},
        {"2M", 0, 0, "2mbit 2mbit"},
        {"1M/2M 4M/8M 512k/1M 8/8", 0, 0, "1mbit 2mbit"},
        {"1M/2M", 1048576, 2097152, "1024kbit 2048kbit"},
        {"1M/2M", 1048576, 0, "1mbit 2mbit"},
        {"", 0, 0, " "},
    };
    for (const auto& given : cases) {
        const Grant grant = grant_of(
            {{kWisprBandwidthMaxUp, given.wispr_up}, {kWisprBandwidthMaxDown, given.wispr_down}}, given.rate_limit);
        EXPECT_EQ(grant.up_speed.text() + ' ' + grant.down_speed.text(), given.up_and_down);
    }
}

TEST(Grant, ReadsTheLimits) {
    EXPECT_EQ(grant_of({{kSessionTimeout, 0xffffffff}}).session_timeout, 0);
    EXPECT_EQ(grant_of({{kSessionTimeout, 0x80000000}}).session_timeout, INT32_MAX);
    EXPECT_EQ(grant_of({{kAcctInterimInterval, 59}}).interim_interval, 0);
    EXPECT_EQ(grant_of({{kAcctInterimInterval, 65536 + 60}}).interim_interval, 60);
    EXPECT_EQ(grant_of({{kMikrotikTotalLimit, 1000}, {kMikrotikTotalLimitGigawords, 2}}).quota, (2ULL << 32) + 1000);
}

TEST(Requests, SplitTheCountersIntoOctetsAndGigawords) {
    Client client;
    client.down_total = 5'000'000'000;
    client.up_total = 1'000'000'000;
    const auto stop = accounting_stop({}, client, Ending::logout);
    EXPECT_EQ(stop.find_integer(kAcctOutputOctets), 705'032'704U);
    EXPECT_EQ(stop.find_integer(kAcctOutputGigawords), 1U);
    EXPECT_EQ(stop.find_integer(kAcctInputOctets), 1'000'000'000U);
    EXPECT_EQ(stop.find_integer(kAcctInputGigawords), 0U);
    EXPECT_EQ(stop.radius_find_attr(kUserName), std::string(4, '\0'));
}

TEST(RadiusOptions, FallBackOnTheStandardPortsAndCutTheSecret) {
    HotspotConfig config;
    config.rad_authport = config.rad_acctport = 0;
    config.rad_secret = std::string(200, 's');
    config.rad_server2 = "none";
    const RadiusOptions options = radius_options(config, {}, kGatewayAddress);
    EXPECT_THAT((std::vector<int>{options.auth_port, options.acct_port}), ElementsAre(1812, 1813));
    EXPECT_EQ(options.shared_secret.size(), 128U);
    EXPECT_FALSE(options.server2);
}

}  // namespace
}  // namespace kelvaro
