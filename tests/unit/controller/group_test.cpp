// Election, reports and dispatch together, without sockets or real time.
#include <gmock/gmock.h>

#include "controller/dispatcher.h"
#include "controller/reporter.h"
#include "support/captured_log.h"
#include "support/fake_clock.h"
#include "wire_text.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr Ipv4 kUs(10, 0, 0, 1);
constexpr Ipv4 kPeer(10, 0, 0, 2);
constexpr Ipv4 kPrinter(10, 0, 0, 3);
constexpr Endpoint kPeerLink{kPeer, 40000};

Fields status_of(const std::string& mac, Ipv4 ip, const std::string& points) {
    return {{Field::points, points}, {Field::mac, mac}, {Field::model, "Model"}, {Field::ip, ip.text()}};
}

std::string answer_of(const Fields& status) {
    return kctrl_msg_build_status_response(kctrl_msg_build_status_request(), status).front();
}

class Group : public testing::Test, UplinkPort, ServerPort, StatusSource, MessageHandler {
protected:
    using Effects = std::vector<std::string>;

    Group() {
        const auto state = group.lock();
        state->own_mac = "US";
        state->local_ip = kUs;
        state->peer_mode = true;
        for (const Ipv4 host : {kUs, kPeer, kPrinter}) state->aps.kctrl_ap_list_add(host);
    }

    void poll(const Fields& status) { group.lock()->aps.kctrl_msg_store_status(answer_of(status), clock.now()); }

    void poll_both(const std::string& peer_points) {
        poll(status());
        poll(status_of("PEER", kPeer, peer_points));
        group.lock()->hold_election();
    }

    void become(const std::string& peer_points) {
        poll_both(peer_points);
        group.lock()->hold_election();
        reporter.send_what_is_due();
        effects.clear();
    }

    void become_master() { become("50"); }
    void become_slave() { become("200"); }

    Effects take_effects() { return std::exchange(effects, {}); }

    // What goes up now, each report as its type and the access point that it is about.
    Effects reports() {
        if (reporter.anything_due()) reporter.send_what_is_due();
        Effects names;
        for (const auto& effect : take_effects()) {
            const std::string text = effect.substr(3);
            const Fields fields = read_fields(text, *message_type(text));
            const char* name = message_type(text) == MessageType::stats ? "stats "
                               : fields.count(Field::points) != 0       ? "status "
                                                                        : "garden ";
            names.push_back(name + field_value(fields, Field::mac));
        }
        return names;
    }

    int seconds_until(const std::string& report) {
        for (int seconds = 1; seconds <= 4000; ++seconds) {
            clock.pause(1s);
            poll(status());
            if (testing::Value(reports(), testing::Contains(report))) return seconds;
        }
        return -1;
    }

    void kctrl_uplink_send(std::string_view text) override { record("up", text); }
    void send_to(Endpoint peer, std::string_view text) override { record(peer.text(), text); }
    void kctrl_server_send_to_ip(Ipv4 ip, std::string_view text) override { record(ip.text(), text); }
    void kctrl_server_broadcast_except(std::string_view text, std::optional<Endpoint> skipped) override {
        record(skipped ? "all but " + skipped->text() : "all", text);
    }
    void apply(MessageType type, const Fields&) override { record("apply", std::to_string(static_cast<int>(type))); }
    Fields status() const override { return status_of("US", kUs, "100.000000"); }
    Usage usage() const override { return {}; }

    void record(const std::string& what, std::string_view text) { effects.push_back(what + ' ' + std::string(text)); }

    FakeClock clock;
    SharedGroup group;
    Effects effects;
    Reporter reporter{group, *this, *this, clock};
    Dispatcher dispatcher{group, *this, *this, *this, *this, *this, clock};
};

TEST_F(Group, TheMostPointsLeadAndTheEarlierAmongEquals) {
    const auto elect = [&] { return group.lock()->aps.kctrl_elect_master(); };
    take_log();
    EXPECT_FALSE(elect());
    EXPECT_EQ(group.lock()->aps.master(), std::nullopt);

    poll(status_of("PEER", kPeer, "100"));
    EXPECT_TRUE(elect());
    EXPECT_FALSE(elect());
    poll(status());
    EXPECT_TRUE(elect());
    EXPECT_THAT(take_log(), ElementsAre("<6> Kcontroller.Info: 0: MASTER IS : 10.0.0.2 - POINTS 100.000000",
                                        "<6> Kcontroller.Info: 0: MASTER IS : 10.0.0.1 - POINTS 100.000000",
                                        "<6> Kcontroller.Info: 0: SLAVE IS : 10.0.0.2 - POINTS 100.000000"));

    group.lock()->aps.kctrl_ap_list_find_ip(kUs)->reset();
    EXPECT_TRUE(elect());
    EXPECT_EQ(group.lock()->aps.master(), kPeer);
}

TEST_F(Group, AnAccessPointThatMovedCountsOnlyAtItsNewAddress) {
    become_slave();
    poll(status_of("PEER", kPrinter, "150"));
    const auto state = group.lock();
    state->hold_election();
    EXPECT_EQ(state->aps.master(), kPrinter);
    EXPECT_EQ(state->aps.kctrl_ap_list_find_mac("PEER")->ip, kPrinter);
}

TEST_F(Group, NodeReportIsExact) {
    become_master();
    dispatcher.kctrl_handle_peer_message(
        kPeerLink, wire("3004", "|0110027.|012004PEER|013001M|01400810.0.0.2|017001s|033003+5x|0430011|030002up"));
    dispatcher.kctrl_handle_peer_message(kPeerLink, wire("3004", "|048002a\n|01400810.0.0.2"));
    reporter.send_what_is_due();
    ASSERT_EQ(effects.size(), 4U);
    EXPECT_EQ(effects[2], "up " + wire("3004",
                                       "|0110087.000000|012004PEER|013001M|01400810.0.0.2|0150010|0160010|010002US"
                                       "|023021<TX0>0<TX0>0<TX0>0<0>|017001s|0190010|018000|0200010|021000|029000"
                                       "|030002up|0330015|0340010|0350010|0360010|038000|0400010|0430011|0440010"
                                       "|0410010|0470010|0420010|0450010|0460010|081000|0240010|0270010|028000"
                                       "|0250010|0820010"));
    EXPECT_EQ(effects[3], "up " + wire("3004", "|012004PEER|048002a\n"));
}

TEST_F(Group, MasterReportsFreshNodesAndForwardsEachStatisticsReportOnce) {
    poll_both("50");
    dispatcher.kctrl_handle_peer_message(kPeerLink, wire("2071", "|012004PEER"));
    dispatcher.kctrl_handle_peer_message(kPeerLink, wire("2071", "|012005OTHER"));
    EXPECT_THAT(reports(),
                ElementsAre("status US", "garden US", "status PEER", "garden PEER", "stats PEER", "stats US"));

    clock.pause(180s);
    poll(status());
    group.lock()->schedule.force_report = true;
    EXPECT_THAT(reports(), ElementsAre("status US", "garden US", "stats US"));
}

TEST_F(Group, AChangeOfMasterBringsAFullReport) {
    become_master();
    poll_both("200");
    EXPECT_THAT(reports(), ElementsAre("status US", "garden "));
    poll_both("50");
    EXPECT_THAT(reports(), ElementsAre("status US", "garden US", "status PEER", "garden PEER"));
}

TEST_F(Group, ALoneAccessPointNeverGoesStale) {
    group.lock()->peer_mode = false;
    reporter.stand_alone();
    clock.pause(1h);
    EXPECT_THAT(reports(), ElementsAre("status US", "garden US", "stats US"));
}

TEST_F(Group, SettingsGiveThePeriods) {
    const struct {
        const char* settings;
        int stats;
        int full;
    } cases[] = {
        {"|006|005|010", 15, 30}, {"|006|020|045", 20, 45}, {"|006|000|000", 60, 3600}, {"|007|020|045", 60, 3600}};
    become_slave();
    for (const auto& row : cases) {
        dispatcher.kctrl_handle_uplink_message(wire("3005", row.settings));
        seconds_until("stats US");
        clock.jump_wall_clock(24h);
        EXPECT_EQ(seconds_until("stats US"), row.stats) << row.settings;
        seconds_until("status US");
        EXPECT_EQ(seconds_until("status US"), row.full) << row.settings;
    }
}

TEST_F(Group, WithoutAFullReportIntervalAMasterReportsNodesOnlyWhenForced) {
    become_master();
    EXPECT_EQ(seconds_until("status US"), -1);
}

TEST_F(Group, MasterRelaysSettingsAndLeavesWhenRefused) {
    become_master();
    const auto receive = [&](const char* body) { return dispatcher.kctrl_handle_uplink_message(wire("9005", body)); };
    EXPECT_EQ(receive("|006|020|045"), UplinkVerdict::keep);
    EXPECT_THAT(take_effects(), ElementsAre("all " + wire("3005", "|006|020|045")));

    dispatcher.kctrl_handle_peer_message(kPeerLink, wire("2071", "|012004PEER|0860011"));
    EXPECT_EQ(receive("|007|030|050"), UplinkVerdict::revoked);
    EXPECT_THAT(take_effects(),
                ElementsAre("up " + wire("2071", "|012004PEER|0860010"), "all " + wire("3005", "|007|030|050")));

    EXPECT_EQ(receive("|006"), UplinkVerdict::refused);
    EXPECT_THAT(take_effects(), ElementsAre("all " + wire("3005", "|007|030|050")));
}

TEST_F(Group, ServerRelaysEventsAnswersPollsAndTakesNoOrders) {
    become_master();
    dispatcher.kctrl_handle_peer_message(kPeerLink, wire("2052", ""));
    dispatcher.kctrl_handle_peer_message(kPeerLink, wire("1004", "|012"));
    EXPECT_THAT(take_effects(), ElementsAre("all but 10.0.0.2:40000 " + wire("2052", ""), "apply 52",
                                            "10.0.0.2:40000 " + wire("3004", "|012002US")));

    for (const auto& text : {wire("3002", "|012002US"), wire("3084", "|012002US"), wire("3005", "|006|001|001"),
                             wire("2150", ""), wire("250x", ""), std::string("\0012\00505"), std::string()}) {
        dispatcher.kctrl_handle_peer_message(kPeerLink, text);
    }
    EXPECT_THAT(take_effects(), IsEmpty());
    EXPECT_FALSE(group.lock()->schedule.settings_ok);
}

TEST_F(Group, OrdersReachTheAccessPointThatTheyName) {
    const auto effects_of = [&](const char* type, const char* body) {
        dispatcher.kctrl_handle_uplink_message(wire(type, body));
        return take_effects();
    };
    become_master();
    for (const char* type : {"3002", "3084"}) {
        EXPECT_THAT(effects_of(type, "|012004PEER"), ElementsAre("10.0.0.2 " + wire(type, "|012004PEER")));
        EXPECT_THAT(effects_of(type, "|012005OTHER"), IsEmpty());
        EXPECT_THAT(effects_of(type, ""), IsEmpty());
    }
    EXPECT_FALSE(group.lock()->schedule.settings_ok);
    EXPECT_THAT(effects_of("3084", "|012002US"), ElementsAre("apply 84"));
    EXPECT_THAT(effects_of("3002", "|012002US"), ElementsAre("apply 2"));
    EXPECT_TRUE(group.lock()->schedule.settings_ok);

    become_slave();
    EXPECT_THAT(effects_of("3002", "|012004PEER"), IsEmpty());
    EXPECT_THAT(effects_of("3084", "|012004PEER"), ElementsAre("apply 84"));
}

}  // namespace
}  // namespace kelvaro
