/*
 * Checks the life of a session in the hotspot: logins, endings that race, the backup file, speed
 * limits, quotas, timeouts and a restart. Most tests log a guest in, set the kernel's counters,
 * let seconds pass and then compare the accounting records, commands or backup with what is
 * expected. The order of effects matters as much as the effects, so some tests look at the backup
 * from inside a command handler, at the moment when a rule changes.
 */
#include <sys/stat.h>

#include <thread>

#include "hotspot_fixture.h"
#include "support/captured_log.h"

namespace kelvaro {
namespace {

using namespace attribute;
using testing::AnyOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using Outcome = LoginResult::Outcome;

TEST_F(HotspotTest, TwoLoginsAtOnceMakeOneSession) {
    auto first = begin_login("ann");
    auto second = begin_login("ann");
    // Both requests are taken before either is answered, so neither login can find the other's
    // session ready made.
    const RadiusPacket requests[] = {server.receive(), server.receive()};
    for (const auto& request : requests) accept(request);
    EXPECT_EQ(first.get().client.session_id, second.get().client.session_id);
    EXPECT_THAT(accounted(), ElementsAre("Start ann"));
    EXPECT_THAT(group.news, ElementsAre("login ann"));
}

TEST_F(HotspotTest, ALoginThatIsAnsweredAfterTheTeardownOpensNothing) {
    auto login = begin_login("ann");
    const auto request = server.receive();
    // The teardown falls between the request and its answer. The server accepts, yet the login
    // must not get a slot, a rule or a Start.
    hotspot.UndoNAT();
    accept(request);
    EXPECT_EQ(login.get().outcome, Outcome::no_slot);
    EXPECT_THAT(open_addresses(), IsEmpty());
    EXPECT_THAT(accounted(), IsEmpty());
}

TEST_F(HotspotTest, EndingsThatMeetSendOneStop) {
    log_in("ann");
    auto logout = std::async(std::launch::async, [&] { return hotspot.logout(kHere); });
    auto disconnect = std::async(std::launch::async, [&] { return hotspot.disconnect({kHere}); });
    // Three endings run at once and any of them may win, so the check leaves the cause open and
    // asks for exactly one Stop and one announcement.
    hotspot.hotspot_stop();
    logout.wait();
    disconnect.wait();
    EXPECT_THAT(accounted(), ElementsAre(HasSubstr("Stop ann")));
    EXPECT_THAT(group.news, ElementsAre("logout ann"));
}

// The daemon leaves this way for an update: without the captive firewall every stranger would pass meanwhile.
TEST_F(HotspotTest, EndingTheSessionsForAnUpdateSendsTheStopsAndKeepsTheCaptiveFirewall) {
    log_in("ann");
    auto late = begin_login("bob", kThere);
    const auto request = server.receive();
    // Throws away the commands of the start and the login, so that the check at the end sees just
    // those of leaving.
    runner.take_commands();

    // The exit waits for the Stop's answer, and no longer.
    std::string stop;
    // leave() blocks until the Stop is answered, so another thread has to play the server. That
    // thread takes the Stop off the socket, which is why accounted() finds nothing later.
    std::thread answering([&] {
        const RadiusPacket datagram = server.receive();
        stop = datagram.radius_find_attr(attribute::kUserName).value_or("");
        server.send(FakeRadiusServer::reply_to(datagram, RadiusCode::accounting_response));
        radius.receive([](const SessionNaming&) { return DisconnectOutcome::no_session; });
    });
    const auto leaving = std::chrono::steady_clock::now();
    hotspot.leave(Hotspot::Leaving::for_update);
    EXPECT_LT(std::chrono::steady_clock::now() - leaving, std::chrono::seconds(2));
    answering.join();
    // Bob's answer arrives after the hotspot has left, and has to be turned down like one after a
    // teardown.
    accept(request);

    EXPECT_EQ(late.get().outcome, Outcome::no_slot);
    EXPECT_EQ(stop, "ann");
    EXPECT_THAT(accounted(), IsEmpty());
    EXPECT_THAT(group.news, ElementsAre("logout ann"));
    EXPECT_THAT(open_addresses(), IsEmpty());
    EXPECT_THAT(runner.take_commands(),
                Not(Contains(AnyOf(HasSubstr("-P FORWARD ACCEPT"), HasSubstr(" -X "), HasSubstr("--flush")))));
}

TEST_F(HotspotTest, TheBackupLeadsTheRulesAndReadersDoNotWaitForThem) {
    std::vector<bool> saved;
    // The pattern has no -I or -D, so it matches both the adding and the removing of ann's rule.
    // At the login the backup must have her already (true), at the logout it must have dropped her
    // already (false).
    runner.on("FORW_HSDEV -s 10.200.0.5", [&](const Command&) {
        saved.push_back(contains(backup(), "ann|"));
        EXPECT_TRUE(clients.client_find_by_ip(kHere));
        // The lookups are made while a command is running: if the hotspot held their lock
        // meanwhile, they would hang here. The laptop is on no list, hence the refusal.
        EXPECT_FALSE(hotspot.admit_device(kLaptop, kThere));
        return CommandResult{};
    });
    log_in("ann");
    hotspot.logout(kHere);
    EXPECT_THAT(saved, ElementsAre(true, false));
}

// A restart goes on from the backup: a session missing there would be dropped without its Stop, and a backup removed
// to make room would take every other session with it.
TEST_F(HotspotTest, AFullDiskPutsOffTheStartOfANewSessionAndKeepsTheBackup) {
    log_in("ann");
    log_in("cy", {}, {10, 200, 0, 7}, Mac({0xaa, 0xbb, 0xcc, 0, 0, 3}));
    const std::string in_the_way = directory / "backup_users.txt.tmp";
    // A directory with the name of the temporary file makes the saving of new sessions fail,
    // without a disk that is really full.
    ASSERT_EQ(::mkdir(in_the_way.c_str(), 0700), 0);
    take_log();

    // Even a full disk leaves room for less.
    hotspot.logout(kHere);
    const std::string cy = backup();
    EXPECT_THAT(cy, testing::StartsWith("cy|10.200.0.7|"));
    EXPECT_THAT(accounted(), ElementsAre("Stop ann 1"));

    auto login = begin_login("bob", kThere, kLaptop);
    accept(server.receive());
    EXPECT_EQ(login.get().outcome, Outcome::accepted);
    pass(20);
    // Bob is let in at once although he can't be saved; only his Start is held back. The old
    // backup stays as it was, with cy alone.
    EXPECT_THAT(open_addresses(), ElementsAre(kThere, Ipv4(10, 200, 0, 7)));
    EXPECT_THAT(accounted(), IsEmpty());
    EXPECT_EQ(backup(), cy);
    // Twenty passes without a save leave one line in the log, not twenty.
    EXPECT_THAT(take_log(), ElementsAre(HasSubstr("File exists) CAN'T SAVE THE SESSIONS IN")));

    ASSERT_EQ(::rmdir(in_the_way.c_str()), 0);
    // The next pass tries again without being asked: it saves bob and then sends his Start.
    pass(1);
    EXPECT_THAT(accounted(), ElementsAre("Start bob"));
    EXPECT_THAT(backup(), HasSubstr("bob|10.200.0.6|"));
    EXPECT_THAT(take_log(), IsEmpty());
}

// The server dates a session by its Start's delay.
TEST_F(HotspotTest, AStartThatAFullDiskPutOffTellsHowLongItWaited) {
    const std::string in_the_way = directory / "backup_users.txt.tmp";
    ASSERT_EQ(::mkdir(in_the_way.c_str(), 0700), 0);
    auto late = begin_login("bob", kThere, kLaptop);
    accept(server.receive());
    ASSERT_EQ(late.get().outcome, Outcome::accepted);
    pass(20);
    ASSERT_EQ(::rmdir(in_the_way.c_str()), 0);
    pass(1);
    const RadiusPacket start = server.receive();
    EXPECT_EQ(start.find_integer(kAcctStatusType), 1U);
    // 20 passes with the disk full and one more that succeeds make 21 s since the login.
    EXPECT_EQ(start.find_integer(kAcctDelayTime), 21U);

    auto on_time = begin_login("ann");
    accept(server.receive());
    ASSERT_EQ(on_time.get().outcome, Outcome::accepted);
    // A Start that goes out at once has no delay attribute at all, rather than one of 0.
    EXPECT_EQ(server.receive().find_integer(kAcctDelayTime), std::nullopt);
}

// The server never heard of a session whose Start could not go yet.
TEST_F(HotspotTest, ASessionThatEndsBeforeItCouldBeSavedSendsNeitherStartNorStop) {
    const std::string in_the_way = directory / "backup_users.txt.tmp";
    ASSERT_EQ(::mkdir(in_the_way.c_str(), 0700), 0);
    auto login = begin_login("ann");
    accept(server.receive());
    ASSERT_EQ(login.get().outcome, Outcome::accepted);
    hotspot.logout(kHere);
    ASSERT_EQ(::rmdir(in_the_way.c_str()), 0);
    // This pass could save again, so a Start that was still waiting for ann would go out now.
    pass(1);
    EXPECT_THAT(accounted(), IsEmpty());
    EXPECT_THAT(open_addresses(), IsEmpty());
}

// One write for all, rather than one for each session that goes.
TEST_F(HotspotTest, TheHotspotsStopEmptiesTheBackupBeforeTheFirstSessionGoes) {
    log_in("ann");
    log_in("bob", {}, kThere, kLaptop);
    // If the handler never ran, this text would stay and fail the comparison, which an empty
    // string could not show.
    std::string as_the_first_goes = "(not reached)";
    runner.on("-D FORW_HSDEV -s 10.200.0.5", [&](const Command&) {
        as_the_first_goes = backup();
        return CommandResult{};
    });
    hotspot.hotspot_stop();
    EXPECT_EQ(as_the_first_goes, "");
    EXPECT_THAT(accounted(), ElementsAre("Stop ann 6", "Stop bob 6"));
}

TEST_F(HotspotTest, TheStopHasTheBytesAndSecondsSinceTheLastPass) {
    log_in("ann");
    kernel[kHere] = {5000, 700};
    clock.pause(std::chrono::seconds(3));
    // No pass has run since the counters changed, so the logout has to read them itself. Download
    // becomes Output-Octets and upload Input-Octets, as seen from the hotspot.
    hotspot.logout(kHere);
    const auto stop = server.receive();
    EXPECT_EQ(stop.find_integer(kAcctOutputOctets), 5000U);
    EXPECT_EQ(stop.find_integer(kAcctInputOctets), 700U);
    EXPECT_EQ(stop.find_integer(kAcctSessionTime), 3U);
}

TEST_F(HotspotTest, ADeviceIsAdmittedOnceAndMovesWithItsAddressUntilItLeavesTheList) {
    hotspot.hotspot_stop();
    directory.write("devices", "AABBCC000001\n");
    // The list is read at the start, so a change to the file takes a stop and a start to count,
    // here and at the end of the test.
    hotspot.hotspot_start();
    EXPECT_TRUE(hotspot.admit_device(kPhone, kHere));
    runner.take_commands();
    EXPECT_TRUE(hotspot.admit_device(kPhone, kHere));
    // Asking again for the same address runs no command. Another address takes the old rule away,
    // or the device would leave an opening behind.
    EXPECT_THAT(runner.take_commands(), IsEmpty());
    EXPECT_TRUE(hotspot.admit_device(kPhone, kThere));
    EXPECT_THAT(runner.take_commands(),
                Contains("iptables -w -D FORW_HSDEV -s 10.200.0.5 -m mac --mac-source aa:bb:cc:00:00:01 -j ACCEPT"));

    directory.write("devices", "");
    hotspot.hotspot_stop();
    hotspot.hotspot_start();
    EXPECT_FALSE(hotspot.admit_device(kPhone, kThere));
}

TEST_F(HotspotTest, TheSpeedLimitComesAndGoes) {
    log_in("ann", {{kWisprBandwidthMaxUp, 1048576}, {kWisprBandwidthMaxDown, 2097152}});
    EXPECT_TRUE(hotspot.speed_limit(kHere, true));
    // Switched on, the limit puts 512 kbit in place of the guest's own rate; switched off, the
    // rate from the login returns: 2097152 / 1024 = 2048 kbit.
    EXPECT_THAT(runner.take_commands(), Contains(HasSubstr("ceil 512kbit")));
    EXPECT_TRUE(hotspot.speed_limit(kHere, false));
    EXPECT_THAT(runner.take_commands(), Contains(HasSubstr("ceil 2048kbit")));
    EXPECT_FALSE(hotspot.speed_limit(kThere, true));
}

using AccountingTest = HotspotTest;

TEST_F(AccountingTest, TimeRunsOutToTheSecondWhateverTheWallClockDoes) {
    log_in("ann", {{kSessionTimeout, 900}});  // as long as the idle time, which gives way
    clock.jump_wall_clock(std::chrono::hours(24));
    // The day that the wall clock jumped does not count: 899 s in, the session is still there, and
    // the 900th second ends it.
    pass(899);
    EXPECT_EQ(clients.client_count_get(), 1);
    pass(1);
    EXPECT_THAT(accounted(), ElementsAre("Stop ann 5"));
    EXPECT_THAT(group.news, ElementsAre("logout ann"));
    EXPECT_EQ(clients.client_count_get(), 0);
}

TEST_F(AccountingTest, OnlyUploadKeepsASessionAlive) {
    log_in("ann");
    pass(899);
    kernel[kHere].up = 1;
    // The first of these passes sees the one byte of upload and starts the idle time afresh, so
    // 899 idle seconds have gone by at its end. The 5000 bytes of download that follow do not
    // restart it, and the next pass is the 900th.
    pass(900);
    EXPECT_THAT(accounted(), IsEmpty());
    kernel[kHere].down = 5000;
    pass(1);
    EXPECT_THAT(accounted(), ElementsAre("Stop ann 4"));
}

TEST_F(AccountingTest, AFastSessionIsThrottledNearItsQuotaAndEndsOnIt) {
    constexpr std::uint32_t kQuota = 10'000'000;
    // Bytes that both directions together can move in two seconds: (8 + 1) * 1048576 bits / 8 * 2
    // = 2359296.
    constexpr std::uint32_t kTwoSeconds = 2'359'296;
    log_in("ann", {{kWisprBandwidthMaxUp, 1 << 20}, {kWisprBandwidthMaxDown, 8 << 20}, {kMikrotikTotalLimit, kQuota}});
    // Leaves 2359297 bytes, one more than two seconds' worth, so the first pass does not throttle.
    // The single byte of upload then brings the rest to 2359296, and the second pass does.
    kernel[kHere].down = kQuota - kTwoSeconds - 1;
    pass(1);
    EXPECT_THAT(runner.take_commands(), Not(Contains(HasSubstr("512kbit"))));
    kernel[kHere].up = 1;
    pass(1);
    EXPECT_THAT(runner.take_commands(), Contains(HasSubstr("ceil 512kbit")));
    pass(1);
    // Two commands are no more than the listings of the two counting chains, so the throttle is
    // not set again on each pass.
    EXPECT_EQ(runner.take_commands().size(), 2U);
    // 7640703 down and 2359297 up make 10000000, the quota to the byte. Both directions count
    // towards it.
    kernel[kHere].up = kTwoSeconds + 1;
    pass(1);
    EXPECT_THAT(accounted(), ElementsAre("Stop ann 5"));
}

// Slowed, a guest without a rate limit would wait half an hour for 100 MB; the kernel holds its quota instead.
TEST_F(AccountingTest, ASessionWithoutARateLimitIsStoppedByTheKernelAndNeverThrottled) {
    runner.take_commands();
    log_in("ann", {{kMikrotikTotalLimit, 5'000'000}});
    // The kernel's limit is 65536 bytes above the quota: 5000000 + 65536 = 5065536. The pass that
    // sees the quota reached can thus still end the session properly, and the DROP rules cut off
    // what runs on in between. Both directions share one counter.
    EXPECT_THAT(
        runner.take_commands(),
        IsSupersetOf({"nfacct add kelvaro_10.200.0.5 byte 5065536",
                      "iptables -w -I FORW_HSDEV -s 10.200.0.5 -m nfacct --nfacct-name kelvaro_10.200.0.5 -j DROP",
                      "iptables -w -I FORW_HSDEV -d 10.200.0.5 -m nfacct --nfacct-name kelvaro_10.200.0.5 -j DROP"}));
    // 4999000 + 999 is one byte short of the quota, so the session goes on. With 1000 up it is met
    // exactly, and that is enough to end it.
    kernel[kHere].down = 4'999'000;
    kernel[kHere].up = 999;
    pass(1);
    EXPECT_THAT(runner.take_commands(), Not(Contains(HasSubstr("512kbit"))));
    kernel[kHere].up = 1'000;
    pass(1);
    EXPECT_THAT(accounted(), ElementsAre("Stop ann 5"));
    EXPECT_THAT(
        runner.take_commands(),
        IsSupersetOf({"iptables -w -D FORW_HSDEV -s 10.200.0.5 -m nfacct --nfacct-name kelvaro_10.200.0.5 -j DROP",
                      "iptables -w -D FORW_HSDEV -d 10.200.0.5 -m nfacct --nfacct-name kelvaro_10.200.0.5 -j DROP",
                      "nfacct delete kelvaro_10.200.0.5"}));
}

TEST_F(AccountingTest, AUsedUpSessionIsNeverSavedAsAnUnlimitedOne) {
    log_in("ann", {{kSessionTimeout, 2}});
    log_in("bob", {{kSessionTimeout, 2}}, kThere, kLaptop);
    std::string while_ann_ends = "(not reached)";
    // Both sessions run out on the same pass and ann goes first. Bob has 0 s left at that moment,
    // and must already be missing from the backup instead of standing there with a 0.
    runner.on("-D FORW_HSDEV -s 10.200.0.5", [&](const Command&) {
        while_ann_ends = backup();
        return CommandResult{};
    });
    pass(2);
    EXPECT_EQ(while_ann_ends, "");
}

TEST_F(AccountingTest, SavesEveryTenthPassAndReportsEveryInterval) {
    log_in("ann", {{kSessionTimeout, 600}, {kAcctInterimInterval, 60}});
    pass(10);
    // After ten passes the file still has the figure from the login. The next save comes with the
    // eleventh pass, when 600 - 11 = 589 s are left, and the passes up to the twentieth leave it
    // alone.
    EXPECT_THAT(backup(), HasSubstr("|600|"));
    pass(10);
    EXPECT_THAT(backup(), HasSubstr("|589|"));
    pass(39);
    EXPECT_THAT(accounted(), IsEmpty());
    // 20 + 39 = 59 s bring no report yet. At 120 s there have been two, one for each 60 s.
    pass(61);
    EXPECT_THAT(accounted(), ElementsAre("Interim ann", "Interim ann"));
}

// Told before the backup has them, the figures would go back at a restart: the Interim-Update waits for a save.
TEST_F(AccountingTest, AnInterimUpdateWaitsForTheSaveBeforeIt) {
    log_in("ann", {{kAcctInterimInterval, 60}});
    const std::string in_the_way = directory / "backup_users.txt.tmp";
    ASSERT_EQ(::mkdir(in_the_way.c_str(), 0700), 0);
    pass(65);
    EXPECT_THAT(accounted(), IsEmpty());
    ASSERT_EQ(::rmdir(in_the_way.c_str()), 0);
    pass(1);
    EXPECT_THAT(accounted(), ElementsAre("Interim ann"));
    // The late update went out at 66 s, and 54 more make 120. The next one keeps to the multiples
    // of 60 and is not put off to 126.
    pass(54);
    EXPECT_THAT(accounted(), ElementsAre("Interim ann")) << "the next on time";
}

// The server knows the session by its id and has heard its figures in the last Interim-Update: a restart must neither
// leave that session open for good nor make its figures go back.
TEST_F(AccountingTest, ARestartGoesOnAsTheSameRadiusSessionFromWhatTheServerLastHeard) {
    log_in("ann", {{kAcctInterimInterval, 60}});
    const std::string id = clients.client_find_by_ip(kHere).value().session_id;
    pass(55);
    kernel[kHere] = {5000, 700};
    pass(5);
    const auto interim = server.receive();
    ASSERT_EQ(interim.find_integer(kAcctStatusType), 3U);
    ASSERT_EQ(interim.find_integer(kAcctOutputOctets), 5000U);

    kernel.clear();  // the restart zeroes the counters that it takes over
    ClientTable clients_after{SlotPlan(128), config, clock};
    // The second hotspot shares the directory, and so the backup, but has an empty client table.
    // The listings still take their marks from the first table, which fits because both have the
    // same SlotPlan(128).
    Hotspot after{{runner, uci, clock, profile, config, arp, lists, clients_after, radius, directory.path()}};
    after.ReloadHS();
    kernel[kHere] = {100, 10};
    for (int second = 0; second < 60; ++second) {
        clock.pause(std::chrono::seconds(1));
        after.accounting_tick();
    }
    clock.pause(std::chrono::seconds(2));
    after.logout(kHere);

    const auto records = server.drain();
    ASSERT_EQ(records.size(), 2U);
    for (const auto& record : records) EXPECT_EQ(record.radius_find_attr(kAcctSessionId), id);
    const auto& stop = records[1];
    EXPECT_EQ(records[0].find_integer(kAcctStatusType), 3U);
    // The counters began at zero again, so the totals are sums: 5000 + 100 down, 700 + 10 up, and
    // 60 + 60 + 2 = 122 s.
    EXPECT_EQ(stop.find_integer(kAcctOutputOctets), 5100U);
    EXPECT_EQ(stop.find_integer(kAcctInputOctets), 710U);
    EXPECT_EQ(stop.find_integer(kAcctSessionTime), 122U);
}

TEST_F(AccountingTest, AveragesTheThroughputOverTheReportInterval) {
    log_in("ann");
    group.interval = 4;
    kernel[kHere] = {8000, 400};
    pass(8);
    // 8000 / 4 and 400 / 4 for the first interval. The counters stand still in the second, which
    // is reported all the same, as zeros.
    EXPECT_THAT(group.news, ElementsAre("2000 down, 100 up", "0 down, 0 up"));
}

}  // namespace
}  // namespace kelvaro
