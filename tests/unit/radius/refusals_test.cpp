#include "radius/refusals.h"

#include <gmock/gmock.h>

#include <thread>

#include "radius/client.h"
#include "radius/requests.h"
#include "support/captured_log.h"
#include "support/fake_radius_server.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

TEST(RefusalLogTest, TellsOneInItsOwnWordsAndAFloodByItsCountOnceASecond) {
    RefusalLog refusals;
    const Instant start;
    take_log();
    refusals.refuse(start, "first");
    EXPECT_THAT(take_log(), ElementsAre(EndsWith(": first")));
    for (int i = 1; i <= 40'000; ++i) refusals.refuse(start + i * 25us, "%d", i);
    EXPECT_THAT(take_log(), ElementsAre(EndsWith(": 40000 radius packets refused, the last: 40000")));
    refusals.refuse(start + 1500ms, "late");
    refusals.tell_if_due(start + 1999ms);
    EXPECT_THAT(take_log(), IsEmpty());
    refusals.tell_if_due(start + 2s);
    EXPECT_THAT(take_log(), ElementsAre(EndsWith(": late")));
    refusals.tell_if_due(start + 5s);
    EXPECT_THAT(take_log(), IsEmpty());
}

TEST(RefusalLogTest, ForgeriesFromTheServersAddressCostOneLine) {
    FakeRadiusServer server;
    const auto client = RadiusClient::radius_create(server.options());
    auto forged = RadiusPacket::radius_default_pack(RadiusCode::disconnect_request);
    forged.sign("guessed");
    take_log();
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(client->check(forged.bytes(), server.endpoint()));
    EXPECT_THAT(take_log(), ElementsAre(EndsWith(": Authenticator did not match MD5 of packet!")));
}

// Under steady genuine traffic the receiver never waits a whole second for nothing, and a flood may be long over.
TEST(RefusalLogTest, AGenuineDatagramTellsTheCountThatIsDue) {
    FakeRadiusServer server;
    const auto client = RadiusClient::radius_create(server.options());
    ASSERT_TRUE(client->radius_send_request(accounting_on({}, true)));
    const auto request = server.receive();
    auto forged = RadiusPacket::radius_default_pack(RadiusCode::disconnect_request);
    forged.sign("guessed");
    take_log();
    for (int i = 0; i < 3; ++i) {
        server.send(forged);
        EXPECT_FALSE(client->radius_ind());
    }
    EXPECT_THAT(take_log(), ElementsAre(EndsWith(": Authenticator did not match MD5 of packet!")));

    std::this_thread::sleep_for(1s);
    server.send(FakeRadiusServer::reply_to(request, RadiusCode::accounting_response));
    EXPECT_TRUE(client->radius_ind());
    EXPECT_THAT(
        take_log(),
        ElementsAre(EndsWith(": 2 radius packets refused, the last: Authenticator did not match MD5 of packet!")));
}

}  // namespace
}  // namespace kelvaro
