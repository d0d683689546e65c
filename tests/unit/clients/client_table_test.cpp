#include "clients/client_table.h"

#include <gmock/gmock.h>

#include <set>

#include "clients/session_backup.h"
#include "support/fake_clock.h"

namespace kelvaro {
namespace {

const Mac kPhone({0xaa, 0xbb, 0xcc, 0, 0, 1});
const Mac kLaptop({0xaa, 0xbb, 0xcc, 0, 0, 2});
constexpr Ipv4 kAddress(10, 200, 0, 5);

TEST(Rate, KnowsItsUnit) {
    const std::pair<const char*, std::uint64_t> rates[] = {
        {"2048kbit", 2048}, {"1mbit", 1000}, {"1.5mbit", 1500}, {"40gbit", 40'000'000}, {"512000bit", 512}};
    for (const auto& [text, kbit] : rates) EXPECT_EQ(Rate(text).kbit(), kbit) << text;
    for (const char* text : {"", "2m", "0kbit", "bit", "-1mbit", "1.2.3mbit", "99999999999mbit", "1mbit burst"}) {
        EXPECT_FALSE(Rate(text).usable()) << text;
    }
}

TEST(SlotPlan, SizesTheLanByMemory) {
    const struct {
        double memory;
        std::size_t lan_slots;
        Ipv4 first, last;
    } plans[] = {
        {49.9, 254, {10, 200, 0, 2}, {10, 200, 0, 255}},
        {50.0, 1022, {10, 200, 0, 1}, {10, 200, 3, 254}},
        {100.0, 1022, {10, 200, 0, 1}, {10, 200, 3, 254}},
        {100.1, 16382, {10, 200, 0, 1}, {10, 200, 63, 254}},
    };
    for (const auto& expected : plans) {
        const SlotPlan plan(expected.memory);
        EXPECT_EQ(plan.size(), expected.lan_slots + 762);
        EXPECT_EQ(plan.at(0).ip, expected.first);
        EXPECT_EQ(plan.at(expected.lan_slots - 1).ip, expected.last);
        EXPECT_EQ(plan.at(plan.size() - 1).ip, Ipv4(192, 168, 57, 255));
        for (const Ipv4 outside : {Ipv4(), Ipv4(expected.first.value() - 1), Ipv4(expected.last.value() + 1),
                                   Ipv4(192, 168, 55, 1), Ipv4(192, 168, 56, 0), Ipv4(192, 168, 58, 2)}) {
            EXPECT_FALSE(plan.find(outside)) << outside.text();
        }
    }
}

TEST(SlotPlan, GivesEverySlotItsOwnClassAndNoneTheDefaultOne) {
    const SlotPlan plan(32);
    std::set<int> classes;
    for (std::size_t index = 0; index < plan.size(); ++index) {
        classes.insert(plan.find(plan.at(index).ip).value().class_a);
    }
    EXPECT_EQ(classes.size(), plan.size());
    EXPECT_EQ(classes.count(0x30), 0U);
    EXPECT_EQ(plan.at(0x30 - 10).class_a, 0x9);
    EXPECT_EQ(plan.find({192, 168, 55, 2}).value().class_a, 0x108);
    EXPECT_EQ(plan.find({192, 168, 55, 2}).value().class_b, 0x4366);
}

TEST(SessionIds, NeverRepeatInABurstOrWhenTheClockIsSetBack) {
    constexpr std::int64_t kTime = 1772719629;
    SessionIds ids;
    std::set<std::string> seen{ids.next(kTime)};
    EXPECT_THAT(*seen.begin(), testing::MatchesRegex(" 50326140709[2-9][0-9]"));
    for (const std::int64_t time : {kTime, kTime + 1, kTime + 60, kTime}) {
        for (int i = 0; i < 200; ++i) {
            const std::string id = ids.next(time);
            ASSERT_EQ(id.size(), 14U);
            ASSERT_TRUE(seen.insert(id).second) << id;
        }
    }
}

TEST(Client, KeepsItsBytesWhenACounterGoesBack) {
    Client client;
    EXPECT_EQ(client.count_download(5000), 5000U);
    EXPECT_EQ(client.count_download(300), 300U);
    EXPECT_EQ(client.count_download(400), 100U);
    EXPECT_EQ(client.down_total, 5400U);
}

class Table : public testing::Test {
protected:
    // A session as a login makes it, in a table of its own.
    Client set(const SessionTerms& terms) {
        return ClientTable{SlotPlan(32), config, clock}.client_set_session(terms, Presence::active).value();
    }
    void keep(const SessionTerms& terms) { ASSERT_TRUE(table.client_set_session(terms, Presence::active)); }

    ConfigFile config;
    FakeClock clock;
    ClientTable table{SlotPlan(32), config, clock};
};

TEST_F(Table, ThrottlesAQuotaThatWouldLastTwoSeconds) {
    const std::tuple<const char*, const char*, std::uint64_t> smallest_unthrottled[] = {
        {"2048kbit", "1024kbit", 786'433}, {"2mbit", "1mbit", 768'001}, {"40gbit", "1kbit", 10'240'000'257}};
    for (const auto& [down, up, quota] : smallest_unthrottled) {
        EXPECT_EQ(set({"ann", kAddress, kPhone, Rate(down), Rate(up), 0, quota}).down_speed.text(), down);
        EXPECT_EQ(set({"ann", kAddress, kPhone, Rate(down), Rate(up), 0, quota - 1}).up_speed.text(), "512kbit");
    }
    // The kernel holds a quota without a limit; slowed, a guest would wait half an hour for 100 MB.
    EXPECT_EQ(set({"ann", kAddress, kPhone, Rate(), Rate(), 0, 1'000}).down_speed.text(), "");
}

TEST_F(Table, ImportsAtTheAddressThenAtTheDeviceThenInTheFirstFreeSlot) {
    const auto import = [&](Ipv4 ip) { return table.client_import_session({"bob", ip, kLaptop}).value(); };
    keep({"ann", kAddress, kPhone});
    keep({"ann", {10, 200, 0, 2}, kPhone});
    EXPECT_EQ(import(kAddress).ip, Ipv4(10, 200, 0, 3));
    EXPECT_EQ(import(kAddress).ip, Ipv4(10, 200, 0, 3));
    EXPECT_EQ(import({10, 200, 0, 9}).ip, Ipv4(10, 200, 0, 9));
    EXPECT_FALSE(import({10, 200, 0, 9}).active());
    EXPECT_EQ(table.client_find_by_ip(kAddress).value().user, "ann");
}

// Only the hotspot's sessions, which send the Stop, may end an active session.
TEST_F(Table, NeverOverwritesAnActiveSession) {
    keep({"ann", kAddress, kPhone});
    EXPECT_FALSE(table.client_set_session({"bob", kAddress, kLaptop}, Presence::held));
    EXPECT_FALSE(table.client_set_session({"ann", kAddress, kPhone}, Presence::active));
    // Where the device is active, neither its address nor its MAC address takes the import.
    EXPECT_EQ(table.client_import_session({"ann", kAddress, kPhone}).value().ip, Ipv4(10, 200, 0, 2));
    const Client ann = table.client_find_by_ip(kAddress).value();
    EXPECT_TRUE(ann.active());
    EXPECT_EQ(ann.user, "ann");
}

TEST_F(Table, WritesTheBackupLine) {
    SessionTerms terms{"ann%site", kAddress, kPhone, Rate("2mbit"), Rate("1mbit"), 600, 9'000'000'000, "iPad", 60};
    Client client = set(terms);
    client.count_download(1'000'000'000);
    client.count_upload(2'000);
    client.charge_time(client.last_tick + std::chrono::seconds(75));
    EXPECT_EQ(backup_line(client), "ann%site|10.200.0.5|AA-BB-CC-00-00-01|2mbit|1mbit|525|7999998000|iPad|" +
                                       client.session_id + "|1000000000|2000|75|60\n");
}

TEST_F(Table, BringsAnyUserNameBackAsOneSession) {
    for (const std::string user : {"a|b", "x|10.200.0.6|AA-BB-CC-00-00-02|||0|0|\ny", "100%7C", "%%7C|%", "Zoë "}) {
        const auto restored = parse_backup(backup_line(set({user, kAddress, kPhone})));
        ASSERT_EQ(restored.size(), 1U) << user;
        EXPECT_EQ(restored[0].terms.user, user);
        EXPECT_EQ(restored[0].terms.ip, kAddress);
    }
}

// The server knows the session by its id and has heard its figures: a restart must not start it again from zero.
TEST_F(Table, ARestoredSessionGoesOnWithItsIdBytesSecondsAndWholeQuota) {
    const std::pair<std::uint64_t, std::uint64_t> quotas[] = {{5'000'000, 5'000'000}, {0, 0}};
    for (const auto& [quota, restored_quota] : quotas) {
        Client before = set({"ann", kAddress, kPhone, Rate("2mbit"), Rate("1mbit"), 600, quota, "iPad", 60});
        before.count_download(1'500'000);
        before.count_upload(20'000);
        before.charge_time(before.last_tick + std::chrono::seconds(75));
        const auto saved = parse_backup(backup_line(before));
        ASSERT_EQ(saved.size(), 1U);

        ClientTable after{SlotPlan(32), config, clock};
        Client client = after.client_set_session(saved[0].terms, Presence::active, saved[0].so_far).value();
        EXPECT_EQ(client.session_id, before.session_id);
        EXPECT_EQ(client.time_used, 75);
        EXPECT_EQ(client.time_left, 525);
        EXPECT_EQ(client.quota, restored_quota);
        EXPECT_EQ(client.interim_interval, 60);
        EXPECT_EQ(client.down_speed.text(), "2mbit");
        // The counters of the restart start from zero.
        client.count_download(1000);
        client.count_upload(10);
        EXPECT_EQ(client.down_total, 1'501'000U);
        EXPECT_EQ(client.up_total, 20'010U);
    }
}

TEST_F(Table, ARestoredSessionNearItsQuotaIsThrottledAsBefore) {
    Client before = set({"ann", kAddress, kPhone, Rate("2048kbit"), Rate("1024kbit"), 0, 10'000'000});
    before.count_download(10'000'000 - 786'432);
    const auto saved = parse_backup(backup_line(before));
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(table.client_set_session(saved[0].terms, Presence::active, saved[0].so_far)->down_speed.text(),
              "512kbit");
}

TEST(Backup, SkipsLinesThatDoNotParse) {
    const auto restored = parse_backup(
        "short|10.200.0.5\n"
        "ann|nowhere|AA-BB-CC-00-00-01|||0|0|\n"
        "ann|10.200.0.5|AA-BB-CC-00-00-01||||0|\n"
        "bob|10.200.0.6|AA-BB-CC-00-00-02|||-3|18446744073709551615|Windows Phone\n");
    ASSERT_EQ(restored.size(), 1U);
    EXPECT_EQ(restored[0].terms.time_left, -3);
    EXPECT_EQ(restored[0].terms.quota, UINT64_MAX);
    EXPECT_EQ(restored[0].terms.dev_type, "Windows");
    // As earlier versions wrote it: it goes on, but as a new session.
    EXPECT_FALSE(restored[0].so_far);
}

TEST(Backup, SkipsALineOfTheWholeFormThatDoesNotParse) {
    const auto restored = parse_backup(
        "ann|10.200.0.5|AA-BB-CC-00-00-01|||0|0|| 5032614070947|0|0|0|0|\n"
        "ann|10.200.0.5|AA-BB-CC-00-00-01|||0|0|||0|0|0|0\n"
        "ann|10.200.0.5|AA-BB-CC-00-00-01|||0|0|| 5032614070947|-1|0|0|0\n"
        "ann|10.200.0.5|AA-BB-CC-00-00-01|||0|0|| 5032614070947|0|0|x|0\n"
        "ann|10.200.0.5|AA-BB-CC-00-00-01|||0|0|| 5032614070947|0|0|0|65536\n"
        "bob|10.200.0.6|AA-BB-CC-00-00-02|||0|10|Windows Phone| 5032614070947|7|8|9|60\n");
    ASSERT_EQ(restored.size(), 1U);
    EXPECT_EQ(restored[0].terms.dev_type, "Windows");
    EXPECT_EQ(restored[0].terms.quota, 25U);
    EXPECT_EQ(restored[0].terms.interim_interval, 60);
    ASSERT_TRUE(restored[0].so_far);
    EXPECT_EQ(restored[0].so_far->session_id, " 5032614070947");
    EXPECT_EQ(restored[0].so_far->down_total, 7U);
    EXPECT_EQ(restored[0].so_far->up_total, 8U);
    EXPECT_EQ(restored[0].so_far->time_used, 9);
}

}  // namespace
}  // namespace kelvaro
