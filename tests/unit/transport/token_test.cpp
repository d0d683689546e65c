/*
 * Checks that read_request takes apart a sealed request correctly and refuses a malformed, stale
 * or altered one, and that a private key is parsed strictly. request_listing builds a request
 * around a server list given in hex, so the list tests vary nothing else. The expiry test reads
 * what netcode_generate_connect_token wrote, which holds writer and reader to the same format.
 * Both kinds are sealed for kSite and read against kNow.
 */
#include "controller/transport/token.h"

#include <gtest/gtest.h>

#include "common/encoding.h"
#include "controller/transport/cipher.h"

namespace kelvaro::netcode {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kNow = 0x60000000;
const NetcodeCredentials kSite{0x1122334455667788, Key{1, 2, 3}};
const Endpoint kServer{Ipv4(10, 20, 30, 40), 4445};

// Spelled out byte by byte, so that it does not share a mistake with the code that writes requests.
std::string request_listing(const std::string& servers_hex) {
    // Numbers are written low byte first: 1e 00 00 60 is 0x6000001e, the expiry, 30 seconds after
    // kNow.
    const auto header = std::string(kVersion) + from_hex(
                                                    "8877665544332211"
                                                    "1e00006000000000")
                                                    .value();
    // The client id is followed by a timeout of all ones, which the reader takes as no timeout.
    auto token = from_hex(
                     "0807060504030201"
                     "ffffffff" +
                     servers_hex)
                     .value();
    token += std::string(32, 'c') + std::string(32, 's') + std::string(256, 'u');
    // The token is padded with zeros to its fixed size before it is sealed, so the length of the
    // server list does not change the length of the request.
    token.resize(1008);
    return '\0' + header + std::string(24, '\0') + seal(token, header, RandomNonce{}, kSite.private_key);
}

TEST(Token, ReadsEveryFieldAndPassesOverIpv6Servers) {
    const auto datagram = request_listing(
        "02000000"
        "02" +
        std::string(36, 'a') +
        "01"
        "0a141e28"
        "5d11");
    const auto request = read_request(datagram, kSite, kNow);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->servers, std::vector{kServer});
    EXPECT_EQ(request->terms.client_id, 0x0102030405060708U);
    EXPECT_FALSE(request->terms.timed_out(Instant(), Instant(24h)));
    EXPECT_EQ(request->terms.client_to_server_key.back(), 'c');
    EXPECT_EQ(request->terms.server_to_client_key.front(), 's');
    EXPECT_EQ(request->terms.user_data, std::string(256, 'u'));
}

TEST(Token, RejectsMalformedServerLists) {
    // 0x21 announces 33 servers. Their 231 bytes fit into the padded token, so it is the number
    // that is refused and not a lack of room.
    std::string too_many = "21000000";
    for (int i = 0; i < 33; ++i) too_many += "010a141e285d11";
    for (const auto& servers : {std::string("00000000"), std::string("01000000000a141e285d11"), too_many}) {
        EXPECT_FALSE(read_request(request_listing(servers), kSite, kNow)) << servers;
    }
}

TEST(Token, IsGoodUntilItsExpiryAndOnlyAsItWasSealed) {
    const auto request = netcode_generate_connect_token(kSite, kServer, kNow, 30s, 5s).request;
    EXPECT_TRUE(read_request(request, kSite, kNow + 29));
    EXPECT_FALSE(read_request(request, kSite, kNow + 30));
    EXPECT_FALSE(read_request(request + 'x', kSite, kNow));
    // One flipped bit anywhere must be noticed, also in the parts that travel unencrypted: the
    // leading byte, the header and the nonce.
    for (std::size_t i = 0; i < request.size(); ++i) {
        auto damaged = request;
        damaged[i] ^= 1;
        EXPECT_FALSE(read_request(damaged, kSite, kNow)) << i;
    }
}

TEST(Credentials, KeyIsSixtyFourHexadecimalDigits) {
    EXPECT_EQ(NetcodeCredentials::parse(1, "010203" + std::string(58, '0')).value().private_key, kSite.private_key);
    for (const auto& key : {std::string(62, '0'), std::string(66, '0'), std::string(64, 'g')}) {
        EXPECT_FALSE(NetcodeCredentials::parse(1, key)) << key;
    }
}

}  // namespace
}  // namespace kelvaro::netcode
