/*
 * Checks how sessions move between access points: held open here for a login made elsewhere,
 * handed over, taken back, imported, kicked or dropped for a new lease. An active session is
 * metered, saved and accounted for here, while a held one merely keeps its address open. The tests
 * call the roaming part directly, as messages from the group would, then compare rules, backup,
 * announcements and accounting. Most of them turn on which of the two states a session is in when
 * something ends it.
 */
#include <functional>
#include <utility>

#include "hotspot_fixture.h"

namespace kelvaro {
namespace {

using namespace attribute;
using testing::ElementsAre;
using testing::IsEmpty;
using Outcome = Roaming::Handover::Outcome;

class RoamingTest : public HotspotTest {
protected:
    // Taken from the hotspot of the base class, which is complete by the time this member is set.
    Roaming& roaming = hotspot.roaming();
    const SessionTerms ann{"ann", kHere, kPhone};
};

TEST_F(RoamingTest, ALoginElsewhereIsHeldOpenUnmeteredUntilItsLogout) {
    log_in("earlier");
    EXPECT_TRUE(roaming.logged_in_elsewhere(ann));
    // The address is held for ann's phone now, so another station can't have it.
    EXPECT_FALSE(roaming.logged_in_elsewhere({"bob", kHere, kLaptop}));
    // Longer than the idle time of 900 s, which would have ended an active session without upload.
    pass(1000);
    EXPECT_THAT(open_addresses(), ElementsAre(kHere));
    EXPECT_EQ(backup(), "");

    EXPECT_TRUE(roaming.logged_out_elsewhere(kPhone));
    // A notice from the station after its logout must not open the address again.
    roaming.on_station_notice(kPhone);
    EXPECT_THAT(open_addresses(), IsEmpty());
    EXPECT_FALSE(roaming.logged_out_elsewhere(kPhone));
    EXPECT_THAT(accounted(), ElementsAre("Stop earlier 18"));
    EXPECT_THAT(group.news, IsEmpty());
}

TEST_F(RoamingTest, ASessionLeavesWithWhatIsLeftAndReturnsCountingFromZero) {
    log_in("ann", {{kSessionTimeout, 600}, {kMikrotikTotalLimit, 9000}});
    pass(100);
    kernel[kHere] = {3000, 1000};
    // What the group's log says of a guest is heard before the accounting that follows.
    std::vector<std::string> events;
    const auto note = [&](const std::string& what) {
        // Records that were sent before the callback are put ahead of it, so the list shows which
        // came first. A Stop sent before "seen ann" would stand in front of it.
        for (auto& record : accounted()) events.push_back(std::move(record));
        events.push_back(what);
    };
    // Once handed over, the session is no longer here to be seen elsewhere.
    roaming.seen_elsewhere(kPhone, "192.168.1.2", [&](const std::string& user) { note("seen " + user); });
    roaming.seen_elsewhere(kPhone, "192.168.1.3", [&](const std::string& user) { note("seen " + user); });
    // 600 - 100 = 500 s and 9000 - (3000 + 1000) = 5000 B go along. The address stays open
    // although the session has left the backup.
    EXPECT_THAT(group.news, ElementsAre("500 s, 5000 B to 192.168.1.2"));
    EXPECT_THAT(open_addresses(), ElementsAre(kHere));
    EXPECT_EQ(backup(), "");

    EXPECT_EQ(roaming.take_over(ann, [&](Ipv4 ip) { note("at " + ip.text()); }).outcome, Outcome::active);
    // This pass reads the counters, so the 0 below shows that the 4000 bytes from before the
    // hand-over are not charged a second time.
    pass(1);
    EXPECT_EQ(clients.client_find_by_ip(kHere).value().bytes_used(), 0U);
    note("end");
    EXPECT_THAT(events, ElementsAre("seen ann", "Stop ann 18", "at 10.200.0.5", "Start ann", "end"));
}

TEST_F(RoamingTest, AUsedUpSessionEndsInsteadOfLeaving) {
    log_in("ann", {{kMikrotikTotalLimit, 9000}});
    kernel[kHere].down = 9000;
    // No pass has seen the 9000 bytes yet, so the hand-over has to read the counters itself. With
    // nothing left, the session ends with cause 5 like any used-up quota, and no other access
    // point is told to go on with it.
    roaming.seen_elsewhere(kPhone, "192.168.1.2");
    EXPECT_THAT(group.news, ElementsAre("logout ann"));
    EXPECT_THAT(accounted(), ElementsAre("Stop ann 5"));
}

TEST_F(RoamingTest, AHandoverFollowsTheStationsAddressAndClosesTheOldOne) {
    log_in("departed", {}, kThere, kLaptop);
    roaming.logged_in_elsewhere(ann);
    // The ARP table now has the phone at kThere, against the kHere in ann's terms, and the table
    // wins. Whoever was there before is ended with a Stop, and kHere is closed.
    directory.write("arp", "10.200.0.6 0x1 0x2 aa:bb:cc:00:00:01 * br-test\n");
    EXPECT_EQ(roaming.take_over(ann).ip, kThere);
    EXPECT_THAT(open_addresses(), ElementsAre(kThere));
    EXPECT_FALSE(clients.client_find_by_ip(kHere));
    EXPECT_THAT(accounted(), ElementsAre("Stop departed 18", "Start ann"));
}

// The station is active at another access point now: its session here ends, and the backup forgets it.
TEST_F(RoamingTest, AnImportForAStationThatIsActiveHereEndsItsSessionWithItsStop) {
    log_in("ann");
    kernel[kHere] = {3000, 1000};
    roaming.import_session(ann);
    const auto stop = server.receive();
    EXPECT_EQ(stop.find_integer(kAcctTerminateCause), 18U);
    EXPECT_EQ(stop.find_integer(kAcctOutputOctets), 3000U);
    // The entry stays in the table for the imported session, but is not active and has no rules.
    EXPECT_FALSE(clients.client_find_by_ip(kHere).value().active());
    EXPECT_THAT(open_addresses(), IsEmpty());
    EXPECT_EQ(backup(), "");
}

TEST_F(RoamingTest, AnImportedSessionGetsItsRulesFromAStationNoticeAndEndsOnAKick) {
    roaming.import_session(ann);
    EXPECT_THAT(open_addresses(), IsEmpty());
    roaming.on_station_notice(kPhone);
    // The second notice must not add the rule again: the fixture fails a test that inserts the
    // same one twice.
    roaming.on_station_notice(kPhone);
    EXPECT_THAT(open_addresses(), ElementsAre(kHere));
    roaming.kick(kPhone);
    EXPECT_THAT(open_addresses(), IsEmpty());
    // An imported session that was never active here has had no Start, so the kick sends no Stop.
    EXPECT_THAT(accounted(), IsEmpty());
    EXPECT_THAT(group.news, ElementsAre("kick ann"));
}

// Whatever ends it, a session that is active here sends its Stop, and one that is held here none: its Stop went with
// the hand-over.
TEST_F(RoamingTest, AnActiveSessionNeverEndsWithoutItsStopAndAHeldOneSendsNone) {
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"kick", [&] { roaming.kick(kPhone); }},
        {"logout", [&] { hotspot.logout(kHere); }},
        {"logout elsewhere", [&] { roaming.logged_out_elsewhere(kPhone); }},
        {"lease to another device", [&] { roaming.on_lease_notice(kLaptop, kHere); }},
        {"import",
         [&] {
             roaming.import_session({"ann", kThere, kPhone});
         }},
        {"hotspot stop",
         [&] {
             hotspot.hotspot_stop();
             // Started again because the rounds and steps that follow need a running hotspot.
             hotspot.hotspot_start();
         }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        // The first half of each round ends an active session and wants one Stop, whatever its
        // cause. The second half turns a login into a held session through seen_elsewhere(), whose
        // Stop has cause 18, and the same ending must then add none.
        ASSERT_EQ(roaming.take_over(ann).outcome, Outcome::active);
        EXPECT_THAT(accounted(), ElementsAre("Start ann"));
        end();
        EXPECT_THAT(accounted(), ElementsAre(testing::StartsWith("Stop ann ")));
        EXPECT_FALSE(clients.client_find_by_ip(kHere));

        log_in("ann");
        roaming.seen_elsewhere(kPhone, "192.168.1.2");
        EXPECT_THAT(accounted(), ElementsAre("Stop ann 18"));
        end();
        EXPECT_THAT(accounted(), IsEmpty());
        EXPECT_FALSE(clients.client_find_by_ip(kHere));
    }
}

TEST_F(RoamingTest, ALeaseToAnotherDeviceDropsTheSession) {
    log_in("ann");
    // A lease that gives the phone its own address again changes nothing; only one for a different
    // device does.
    roaming.on_lease_notice(kPhone, kHere);
    EXPECT_THAT(open_addresses(), ElementsAre(kHere));
    roaming.on_lease_notice(kLaptop, kHere);
    EXPECT_THAT(open_addresses(), IsEmpty());
    EXPECT_EQ(backup(), "");
}

TEST_F(RoamingTest, AStoppedHotspotHoldsNothing) {
    roaming.logged_in_elsewhere(ann);
    // The stop drops the held session without a Stop or an announcement, and until the next start
    // neither a new hold nor a take-over is accepted.
    hotspot.hotspot_stop();
    EXPECT_FALSE(roaming.logged_in_elsewhere(ann));
    EXPECT_EQ(roaming.take_over(ann).outcome, Outcome::refused);
    EXPECT_THAT(open_addresses(), IsEmpty());
    EXPECT_THAT(accounted(), IsEmpty());
    EXPECT_THAT(group.news, IsEmpty());
}

}  // namespace
}  // namespace kelvaro
