/*
 * Builds a complete hotspot around a fake RADIUS server, command runner and clock, so that tests
 * can log guests in, let time pass and read what was accounted, announced and opened. The commands
 * that the hotspot runs change a small map of per-address counters, and its listings are answered
 * from that same map. Tests set traffic by writing to the map and move time with pass(). Logins
 * block until they are answered, so they run on a thread of their own while the test plays the
 * server.
 */
#pragma once

#include <gmock/gmock.h>

#include <future>
#include <map>

#include "hotspot/hotspot.h"
#include "radius/attributes.h"
#include "support/fake_clock.h"
#include "support/fake_radius_server.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace kelvaro {

inline const Mac kPhone({0xaa, 0xbb, 0xcc, 0, 0, 1});
inline const Mac kLaptop({0xaa, 0xbb, 0xcc, 0, 0, 2});
inline constexpr Ipv4 kHere(10, 200, 0, 5);
inline constexpr Ipv4 kThere(10, 200, 0, 6);

// Turns each announcement into a line of text, so that a test can compare content and order at
// once.
class RecordingGroup : public GroupAnnouncer {
public:
    void kctrl_broadcast_logged_device(const SessionTerms& session) override {
        news.push_back("login " + session.user);
    }
    void kctrl_broadcast_user_logout(const SessionTerms& session) override { news.push_back("logout " + session.user); }
    void announce_kick(const SessionTerms& session) override { news.push_back("kick " + session.user); }
    void kctrl_broadcast_user_active(const SessionTerms& left, const std::string& access_point) override {
        news.push_back(std::to_string(left.time_left) + " s, " + std::to_string(left.quota) + " B to " + access_point);
    }
    int throughput_interval() const override { return interval; }
    void kctrl_throughput_set(std::uint64_t down, std::uint64_t up) override {
        news.push_back(std::to_string(down) + " down, " + std::to_string(up) + " up");
    }

    std::vector<std::string> news;
    // At 0 no throughput is reported, which keeps such lines out of the news of tests about other
    // things.
    int interval = 0;
};

// A running hotspot. Of its kernel there are only the counting rules, which is enough to tell who is open.
class HotspotTest : public testing::Test {
protected:
    using Attributes = FakeRadiusServer::Attributes;

    HotspotTest() {
        // The handlers must be in place before hotspot_start(), so that no command on the counting
        // rules goes past the map.
        runner.on("mangle -I PREROUTING", [this](const Command& add) { return change_rules(add, true); });
        runner.on("mangle -D PREROUTING", [this](const Command& remove) { return change_rules(remove, false); });
        runner.on("-L PREROUTING", [this](const Command&) { return listing(true); });
        runner.on("-L POSTROUTING", [this](const Command&) { return listing(false); });
        hotspot.announce_to(group);
        hotspot.hotspot_start();
    }

    std::future<LoginResult> begin_login(const std::string& user, Ipv4 ip = kHere, const Mac& mac = kPhone) {
        // The copies made by [=] keep user and mac valid on the other thread after the caller's
        // arguments are gone. The caller must keep the future: its destructor waits for the login
        // to end.
        return std::async(std::launch::async, [=] { return hotspot.login({user, "secret", ip, mac}, "iPad"); });
    }

    void accept(const RadiusPacket& request, const Attributes& limits = {}) {
        server.send(FakeRadiusServer::reply_to(request, RadiusCode::access_accept, limits));
        // The login on the other thread gets its answer through this call. The lambda is there
        // because receive() wants a handler for Disconnect-Requests.
        radius.receive([](const SessionNaming&) { return DisconnectOutcome::no_session; });
    }

    // Answers the Start, and forgets it and the announcement.
    void log_in(const std::string& user, const Attributes& limits = {}, Ipv4 ip = kHere, const Mac& mac = kPhone) {
        auto login = begin_login(user, ip, mac);
        // The next datagram is taken to be this login's Access-Request, so a test has to take
        // earlier accounting records off the server first.
        accept(server.receive(), limits);
        ASSERT_EQ(login.get().outcome, LoginResult::Outcome::accepted);
        server.send(FakeRadiusServer::reply_to(server.receive(), RadiusCode::accounting_response));
        radius.receive([](const SessionNaming&) { return DisconnectOutcome::no_session; });
        group.news.clear();
    }

    // Runs one accounting pass for each second instead of one long jump, so a limit is met on its
    // exact second.
    void pass(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.pause(std::chrono::seconds(1));
            hotspot.accounting_tick();
        }
    }

    // The Accounting-Requests since the last call, such as "Start ann" and "Stop ann 5".
    std::vector<std::string> accounted() {
        // Indexed by Acct-Status-Type, whose values for these three begin at 1, hence the empty
        // first entry.
        const char* const statuses[] = {"", "Start ", "Stop ", "Interim "};
        std::vector<std::string> records;
        for (const auto& request : server.drain()) {
            std::string record = statuses[request.find_integer(attribute::kAcctStatusType).value()];
            record += request.radius_find_attr(attribute::kUserName).value();
            const auto cause = request.find_integer(attribute::kAcctTerminateCause);
            records.push_back(cause ? record + ' ' + std::to_string(*cause) : record);
        }
        return records;
    }

    // The map is sorted by address, so the result is in address order, not in the order of the
    // logins.
    std::vector<Ipv4> open_addresses() const {
        std::vector<Ipv4> addresses;
        for (const auto& rule : kernel) addresses.push_back(rule.first);
        return addresses;
    }

    std::string backup() const { return directory.read("backup_users.txt"); }

    struct Counter {
        std::uint64_t down = 0;
        std::uint64_t up = 0;
    };

    // An address has an entry while its counting rule is in place. Tests write the counters
    // directly, as if traffic had passed.
    std::map<Ipv4, Counter> kernel;
    TempDir directory;
    FakeRunner runner;
    Uci uci{runner};
    FakeClock clock;
    Profile profile;
    ConfigFile config;
    ArpTable arp{"br-test", directory / "arp"};
    Whitelists lists{directory / "garden", directory / "devices"};
    ClientTable clients{SlotPlan(128), config, clock};
    FakeRadiusServer server;
    std::unique_ptr<RadiusClient> radius_client = RadiusClient::radius_create(server.options());
    RadiusService radius{*radius_client, clock};
    RecordingGroup group;
    // Declared last because it is built from the members above and must be destroyed before them.
    Hotspot hotspot{{runner, uci, clock, profile, config, arp, lists, clients, radius, directory.path()}};

private:
    CommandResult change_rules(const Command& command, bool add) {
        // The address is the eighth word of the command. Adding a rule that is there already, or
        // removing one that is not, fails the test, so every test also checks that the rules are
        // kept in pairs.
        const Ipv4 ip = Ipv4::parse(command.argv.at(7)).value();
        EXPECT_TRUE(add ? kernel.emplace(ip, Counter{}).second : kernel.erase(ip) == 1) << join(command.argv, " ");
        return {};
    }

    CommandResult listing(bool upload) const {
        CommandResult result;
        for (const auto& [ip, counter] : kernel) {
            const Slot slot = clients.plan().find(ip).value();
            const std::string ends = upload ? ip.text() + " 0.0.0.0/0" : "0.0.0.0/0 " + ip.text();
            result.output += "1 " + std::to_string(upload ? counter.up : counter.down) + " MARK all -- * * " + ends +
                             str_format(" MARK set %#x\n", upload ? slot.class_b : slot.class_a);
        }
        return result;
    }
};

}  // namespace kelvaro
