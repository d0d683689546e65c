/*
 * Sends signed Disconnect-Requests through the fake server to a running hotspot, and checks the
 * answer together with the Stop that an ended session leaves. order() builds a request for whoever
 * is at kHere, and send() delivers it, lets the RADIUS service pass it to the hotspot and turns
 * what comes back into short strings. The raw answers also pile up in one list, so that a test can
 * compare them byte by byte.
 */
#include <string>
#include <utility>
#include <vector>

#include "hotspot_fixture.h"

namespace kelvaro {
namespace {

using namespace attribute;
using testing::ElementsAre;
using testing::IsEmpty;

// A server's Disconnect-Request for what is at kHere, and what comes of it.
class DisconnectTest : public HotspotTest {
protected:
    using Texts = std::vector<std::pair<Attribute, std::string>>;

    // Each has an identifier of its own, as a server's requests do. A request with the same would be the same.
    RadiusPacket order(const Texts& texts = {}, std::optional<std::int64_t> stamp = std::nullopt) {
        auto request = RadiusPacket::radius_default_pack(RadiusCode::disconnect_request);
        request.set_id(next_id_++);
        request.radius_add_attr(kFramedIpAddress, kHere.value());
        for (const auto& [attribute, text] : texts) request.radius_add_attr(attribute, text);
        if (stamp) request.radius_add_attr(kEventTimestamp, static_cast<std::uint32_t>(*stamp));
        // Signing comes last because the signature covers the attributes: one added afterwards
        // would make it wrong.
        request.sign(kTestSecret);
        return request;
    }

    // What the server hears back, in order: "Stop ann 6", then "ACK", "NAK" or "NAK 503" with its Error-Cause.
    std::vector<std::string> send(const RadiusPacket& request) {
        server.send(request);
        // This has to run before the drain: it takes the request in and calls the lambda, whose
        // outcome decides the answer.
        radius.receive([&](const SessionNaming& naming) { return hotspot.disconnect(naming); });
        std::vector<std::string> heard;
        for (const auto& packet : server.drain()) {
            if (packet.code() == RadiusCode::accounting_request) {
                heard.push_back("Stop " + std::string(packet.radius_find_attr(kUserName).value()) + ' ' +
                                std::to_string(packet.find_integer(kAcctTerminateCause).value()));
                continue;
            }
            // Only ACKs and NAKs get here, so an index into answers counts answers and skips the
            // Stops.
            answers.push_back(packet.bytes());
            std::string answer = packet.code() == RadiusCode::disconnect_ack ? "ACK" : "NAK";
            if (const auto cause = packet.find_integer(kErrorCause)) answer += ' ' + std::to_string(*cause);
            heard.push_back(answer);
        }
        return heard;
    }

    std::string session_id() const { return clients.client_find_by_ip(kHere).value().session_id; }

    std::vector<std::string> answers;

private:
    std::uint8_t next_id_ = 0;
};

TEST_F(DisconnectTest, ARequestThatNamesMoreThanTheAddressMustFitTheSessionThere) {
    log_in("ann");
    const Texts others[] = {
        {{kUserName, "bob"}},
        {{kAcctSessionId,
          " 50326140709"
          "47"}},
        {{kCallingStationId, kLaptop.dashed()}},
        {{kCallingStationId, "not a station"}},
        {{kUserName, "ann"}, {kCallingStationId, kPhone.colons()}, {kAcctSessionId, session_id() + "0"}},
    };
    // One name that does not fit is enough to refuse: the last entry has the right user and
    // station, and just a 0 too many on the session id.
    for (const auto& texts : others) EXPECT_THAT(send(order(texts)), ElementsAre("NAK 503"));
    EXPECT_TRUE(clients.client_find_by_ip(kHere));

    const Texts same{{kUserName, "ann"}, {kCallingStationId, kPhone.colons()}, {kAcctSessionId, session_id()}};
    EXPECT_THAT(send(order(same)), ElementsAre("Stop ann 6", "ACK"));
    // Nobody is there now: naming someone says so, naming only the address is answered as it always was.
    EXPECT_THAT(send(order(same)), ElementsAre("NAK 503"));
    EXPECT_THAT(send(order()), ElementsAre("NAK"));
    log_in("ann");
    EXPECT_THAT(send(order()), ElementsAre("Stop ann 6", "ACK"));
}

TEST_F(DisconnectTest, ARecordedRequestActsOnceAndIsRefusedOnceItIsOld) {
    log_in("ann");
    const RadiusPacket recorded = order({}, clock.now_seconds());
    EXPECT_THAT(send(recorded), ElementsAre("Stop ann 6", "ACK"));
    log_in("ann");
    clock.pause(std::chrono::seconds(299));
    // The repeat gets the first answer again, byte for byte. No Stop comes with it, so ann's
    // second session stays open.
    EXPECT_THAT(send(recorded), ElementsAre("ACK"));
    ASSERT_EQ(answers.size(), 2U);
    EXPECT_EQ(answers[0], answers[1]);

    // Now the stamp is 299 + 2 = 301 s old and gets no answer at all, not even a NAK. A stamp 301
    // s ahead fares the same, while one exactly 300 s old still acts, so the limit itself is
    // allowed.
    clock.pause(std::chrono::seconds(2));
    EXPECT_THAT(send(recorded), IsEmpty());
    EXPECT_THAT(send(order({}, clock.now_seconds() + 301)), IsEmpty());
    EXPECT_TRUE(clients.client_find_by_ip(kHere));
    EXPECT_THAT(send(order({}, clock.now_seconds() - 300)), ElementsAre("Stop ann 6", "ACK"));
}

}  // namespace
}  // namespace kelvaro
