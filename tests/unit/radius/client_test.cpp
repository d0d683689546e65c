#include "radius/client.h"

#include <gmock/gmock.h>

#include <future>

#include "radius/service.h"
#include "support/captured_log.h"
#include "support/fake_radius_server.h"

namespace kelvaro {
namespace {

using testing::Contains;
using testing::HasSubstr;
using Verdict = AccessAnswer::Verdict;

RadiusPacket any_request() { return accounting_on({}, true); }

DisconnectOutcome no_session(const SessionNaming&) { return DisconnectOutcome::no_session; }

class RadiusClientTest : public testing::Test {
protected:
    void add_second_server() {
        RadiusOptions options = first.options();
        options.server2 = second.endpoint().address;
        client = RadiusClient::radius_create(options);
    }

    RadiusPacket send_request() {
        EXPECT_TRUE(client->radius_send_request(any_request()));
        return first.receive();
    }

    static std::string response_to(const RadiusPacket& request) {
        return FakeRadiusServer::reply_to(request, RadiusCode::accounting_response).bytes();
    }

    FakeRadiusServer first;
    FakeRadiusServer second{{Ipv4(127, 0, 0, 2), first.endpoint().port}};
    std::unique_ptr<RadiusClient> client = RadiusClient::radius_create(first.options());
};

TEST_F(RadiusClientTest, AForgedReplyCancelsNothingAndAGenuineOneCountsOnce) {
    const std::string genuine = response_to(send_request());
    std::string forged = genuine;
    forged[4] ^= 1;
    EXPECT_FALSE(client->check(forged, first.endpoint()));
    EXPECT_FALSE(client->check(genuine, second.endpoint()));
    EXPECT_FALSE(client->check(genuine, {first.endpoint().address, 9}));
    EXPECT_TRUE(client->check(genuine, first.endpoint()));
    EXPECT_FALSE(client->check(genuine, first.endpoint()));
}

TEST_F(RadiusClientTest, TakesOrdersOnlyFromAServerThatKnowsTheSecret) {
    auto order = RadiusPacket::radius_default_pack(RadiusCode::disconnect_request);
    order.sign("guessed");
    EXPECT_FALSE(client->check(order.bytes(), first.endpoint()));
    order.sign(kTestSecret);
    EXPECT_FALSE(client->check(order.bytes(), second.endpoint()));
    EXPECT_TRUE(client->check(order.bytes(), {first.endpoint().address, 50000}));
}

TEST_F(RadiusClientTest, TheFlushTriesBothServersAndDropsOnlyTheOldest) {
    add_second_server();
    const auto oldest = send_request();
    const auto newest = send_request();
    client->radius_timeout1();
    EXPECT_EQ(first.drain().size(), 2U * 2);
    EXPECT_EQ(second.drain().size(), 2U * 4);
    EXPECT_FALSE(client->check(response_to(oldest), second.endpoint()));
    EXPECT_TRUE(client->check(response_to(newest), second.endpoint()));

    client->radius_send_request(any_request());
    EXPECT_EQ(second.drain().size(), 1U);
}

TEST_F(RadiusClientTest, WithoutASecondServerTheFlushStaysWithTheFirst) {
    send_request();
    client->radius_timeout1();
    EXPECT_EQ(first.drain().size(), 6U);
}

TEST_F(RadiusClientTest, AFullQueueRefusesALoginAtOnceAndRaisesTheAlarm) {
    for (int i = 0; i < 256; ++i) send_request();
    EXPECT_FALSE(client->radius_alarm_get());
    EXPECT_EQ(RadiusService(*client).authenticate({"ann", "secret"}).verdict, Verdict::not_sent);
    EXPECT_TRUE(client->radius_alarm_get());
    EXPECT_THAT(take_log(), Contains(HasSubstr("radius queue is full! id = 0")));
    EXPECT_TRUE(client->radius_send_request(any_request()));
}

TEST_F(RadiusClientTest, EachLoginGetsTheAnswerToItsOwnRequest) {
    RadiusService service(*client);
    auto ann = std::async(std::launch::async, [&] { return service.authenticate({"ann", "wrong"}); });
    const auto anns_request = first.receive();
    auto bob = std::async(std::launch::async, [&] { return service.authenticate({"bob", "right"}); });
    first.send(FakeRadiusServer::reply_to(first.receive(), RadiusCode::access_accept));
    first.send(FakeRadiusServer::reply_to(anns_request, RadiusCode::access_reject));
    service.receive(no_session);
    service.receive(no_session);
    EXPECT_EQ(ann.get().verdict, Verdict::rejected);
    EXPECT_EQ(bob.get().verdict, Verdict::accepted);
}

TEST_F(RadiusClientTest, ShowsOfflineOnlyOnceAProbeHasGoneUnanswered) {
    RadiusService service(*client);
    service.radius_send_accounting_on(false);
    EXPECT_STREQ(service.radius_status_text(), "Offline");
    first.send(FakeRadiusServer::reply_to(first.receive(), RadiusCode::accounting_response));
    service.receive(no_session);
    service.radius_send_accounting_on(true);
    EXPECT_STREQ(service.radius_status_text(), "Online");
    service.refresh_status_text();
    EXPECT_STREQ(service.radius_status_text(), "Offline");
}

}  // namespace
}  // namespace kelvaro
