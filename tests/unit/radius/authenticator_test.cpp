#include <gmock/gmock.h>

#include "radius/attributes.h"
#include "radius/client.h"
#include "radius/requests.h"
#include "radius/service.h"
#include "support/fake_clock.h"
#include "support/fake_radius_server.h"

namespace kelvaro {
namespace {

using namespace attribute;

// A reply as a server writes it: the Message-Authenticator made before the authenticator, over the request's.
RadiusPacket reply_with_message_authenticator(const RadiusPacket& request, RadiusCode code, bool right = true) {
    auto reply = RadiusPacket::radius_default_pack(code);
    reply.radius_add_attr(kMessageAuthenticator, std::string(16, '\0'));
    reply.set_id(request.id());
    reply.sign_message_authenticator(right ? kTestSecret : "another", &request);
    reply.sign(kTestSecret, &request);
    return reply;
}

class MessageAuthenticatorTest : public testing::Test {
protected:
    RadiusPacket send_login() {
        client->radius_send_request(access_request(client->options(), {"ann", "secret"}));
        return server.receive();
    }

    FakeRadiusServer server;
    std::unique_ptr<RadiusClient> client = RadiusClient::radius_create(server.options());
};

TEST_F(MessageAuthenticatorTest, ALoginCarriesOneFirstAndItIsRight) {
    const RadiusPacket request = send_login();
    const std::string& bytes = request.bytes();
    EXPECT_EQ(bytes.substr(20, 2), std::string({80, 18}));
    EXPECT_EQ(RadiusPacket::message_authenticator_matches(bytes, kTestSecret), true);
    EXPECT_EQ(RadiusPacket::message_authenticator_matches(bytes, "another"), false);
    EXPECT_EQ(RadiusPacket::message_authenticator_matches(
                  RadiusPacket::radius_default_pack(RadiusCode::access_request).bytes(), kTestSecret),
              std::nullopt);
}

// Each reply is signed right over its request; only the Message-Authenticator differs.
TEST_F(MessageAuthenticatorTest, AWrongOneIsDroppedAndOnceAServerSignsItMustSignEveryAnswer) {
    struct Case {
        const char* reply;
        bool taken;
    };
    const Case cases[] = {
        {"unsigned, before the server has signed one", true},
        {"wrongly signed", false},
        {"rightly signed", true},
        {"unsigned, after the server has signed one", false},
        {"wrongly signed, after", false},
        {"rightly signed, after", true},
    };
    for (const Case& one : cases) {
        const RadiusPacket request = send_login();
        const std::string text = one.reply;
        const RadiusPacket reply =
            text.rfind("unsigned", 0) == 0
                ? FakeRadiusServer::reply_to(request, RadiusCode::access_accept)
                : reply_with_message_authenticator(request, RadiusCode::access_accept, text.rfind("rightly", 0) == 0);
        EXPECT_EQ(client->check(reply.bytes(), server.endpoint()).has_value(), one.taken) << one.reply;
        if (!one.taken) {
            // The forgery cancels nothing: the genuine answer still finds its request.
            EXPECT_TRUE(client->check(reply_with_message_authenticator(request, RadiusCode::access_accept).bytes(),
                                      server.endpoint()));
        }
    }
}

class DisconnectTest : public testing::Test {
protected:
    // So that the server knows where we are.
    DisconnectTest() {
        client->radius_send_request(accounting_on(client->options(), true));
        server.receive();
    }

    RadiusPacket order(std::uint32_t stamp, const std::vector<std::string>& proxy_states = {}) {
        auto request = RadiusPacket::radius_default_pack(RadiusCode::disconnect_request);
        request.set_id(next_id++);
        request.radius_add_attr(kFramedIpAddress, Ipv4(10, 200, 0, 7).value());
        request.radius_add_attr(kEventTimestamp, stamp);
        for (const auto& state : proxy_states) request.radius_add_attr(kProxyState, state);
        request.sign(kTestSecret);
        return request;
    }

    std::optional<RadiusPacket> exchange(const RadiusPacket& request) {
        server.send(request);
        service.receive(disconnect);
        auto heard = server.drain();
        if (heard.empty()) return std::nullopt;
        return heard.front();
    }

    FakeClock clock;
    FakeRadiusServer server;
    std::unique_ptr<RadiusClient> client = RadiusClient::radius_create(server.options(), clock);
    RadiusService service{*client, clock};
    std::uint8_t next_id = 0;
    int ended = 0;
    DisconnectOutcome outcome = DisconnectOutcome::ended;
    RadiusService::Disconnect disconnect = [this](const SessionNaming&) {
        ++ended;
        return outcome;
    };
};

TEST_F(DisconnectTest, ProxyStatesComeBackInTheirOrderInAnAckAndANak) {
    const std::vector<std::string> states{"first proxy", "second"};
    for (const auto answer : {DisconnectOutcome::ended, DisconnectOutcome::no_session}) {
        outcome = answer;
        const auto reply = exchange(order(static_cast<std::uint32_t>(clock.now_seconds()), states));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->code(),
                  answer == DisconnectOutcome::ended ? RadiusCode::disconnect_ack : RadiusCode::disconnect_nak);
        const auto found = reply->radius_find_all(kProxyState);
        EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), states);
    }
}

TEST_F(DisconnectTest, AReplayEndsNothingForAsLongAsItsStampWouldPass) {
    const auto ahead = static_cast<std::uint32_t>(clock.now_seconds() + 290);
    const RadiusPacket request = order(ahead);
    const auto first_answer = exchange(request);
    ASSERT_TRUE(first_answer);
    clock.pause(std::chrono::seconds(308));
    EXPECT_EQ(exchange(request)->bytes().substr(20), first_answer->bytes().substr(20));
    EXPECT_EQ(ended, 1);

    // Beyond the window it is dropped unanswered, and the answer may then be forgotten.
    clock.pause(std::chrono::seconds(290));
    EXPECT_FALSE(exchange(request));
    EXPECT_EQ(ended, 1);
}

// The window is judged by the wall clock, which the gateway sets itself: an answer is kept while its request can pass.
TEST_F(DisconnectTest, AnAnswerIsKeptWhileItsStampCanPassWhateverTheOtherClockDoes) {
    const RadiusPacket request = order(static_cast<std::uint32_t>(clock.now_seconds()));
    const auto first_answer = exchange(request);
    ASSERT_TRUE(first_answer);
    clock.pause(std::chrono::seconds(301));
    clock.jump_wall_clock(std::chrono::seconds(-290));
    EXPECT_EQ(exchange(request)->bytes().substr(20), first_answer->bytes().substr(20));
    EXPECT_EQ(ended, 1);
}

// A server that knows the secret could fill the memory with answers: once 256 can still pass, the next is refused.
TEST_F(DisconnectTest, AFullCacheRefusesTheNextRequestRatherThanForgetOneThatCanPass) {
    const auto now = static_cast<std::uint32_t>(clock.now_seconds());
    std::vector<RadiusPacket> orders;
    for (int number = 0; number < 256; ++number) {
        orders.push_back(order(now - static_cast<std::uint32_t>(number / 200)));
        server.send(orders.back());
        service.receive(disconnect);
        EXPECT_EQ(server.receive().code(), RadiusCode::disconnect_ack);
    }
    const auto refused = exchange(order(now - 2));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), RadiusCode::disconnect_nak);
    EXPECT_EQ(refused->find_integer(kErrorCause), 506U);
    EXPECT_EQ(exchange(orders.front())->code(), RadiusCode::disconnect_ack);
    EXPECT_EQ(ended, 256);

    // Once their stamps are too old to pass, they make room.
    clock.pause(std::chrono::seconds(301));
    EXPECT_EQ(exchange(order(now + 301))->code(), RadiusCode::disconnect_ack);
    EXPECT_EQ(ended, 257);
}

TEST_F(DisconnectTest, AMessageAuthenticatorInAnOrderMustBeRight) {
    for (const bool right : {false, true}) {
        auto request = RadiusPacket::radius_default_pack(RadiusCode::disconnect_request);
        request.set_id(next_id++);
        request.radius_add_attr(kMessageAuthenticator, std::string(16, '\0'));
        request.radius_add_attr(kFramedIpAddress, Ipv4(10, 200, 0, 7).value());
        request.sign_message_authenticator(right ? kTestSecret : "another");
        request.sign(kTestSecret);
        EXPECT_EQ(exchange(request).has_value(), right);
        EXPECT_EQ(ended, right ? 1 : 0);
    }
}

}  // namespace
}  // namespace kelvaro
