#include "controller/message.h"

#include <gmock/gmock.h>

#include "controller/roaming_messages.h"
#include "controller/status_messages.h"
#include "wire_text.h"

namespace kelvaro {
namespace {

using testing::ElementsAre;

SessionTerms alice() {
    return {"alice",
            Ipv4(10, 200, 0, 9),
            *Mac::parse("aa:bb:cc:00:11:22"),
            Rate("2048kbit"),
            Rate("1mbit"),
            3600,
            5'000'000'000,
            "Android"};
}

TEST(Message, GuestEventsAreExactAndReadBack) {
    const std::string session =
        "|053005alice|05401010.200.0.9|055017AA-BB-CC-00-11-22|0560082048kbit|0570051mbit|0580010|0590010|0600043600"
        "|0610105000000000|062007Android|0630010";
    EXPECT_EQ(kctrl_msg_build_logged_device(alice()), wire("2050", session));
    EXPECT_EQ(kctrl_msg_build_user_logout(alice()), wire("2052", session));
    EXPECT_EQ(kctrl_msg_build_user_active(alice(), "10.0.0.2"), wire("2051", session + "|06500810.0.0.2|0660011"));
    EXPECT_EQ(kctrl_msg_build_device_event(alice().mac, Ipv4(10, 0, 0, 2)),
              wire("2070", "|055017AA-BB-CC-00-11-22|0640010|06500810.0.0.2"));

    const auto read = read_session(read_fields(wire("2050", session), MessageType::logged_device));
    ASSERT_TRUE(read);
    EXPECT_EQ(kctrl_msg_build_logged_device(*read), wire("2050", session));
}

TEST(Message, AValueCannotAddAFieldOrEndTheMessage) {
    SessionTerms session = alice();
    session.dev_type = std::string("x\t0600010\x05\x03\x04\x01\x02\0\xc3\xa9", 17);
    const std::string text = kctrl_msg_build_logged_device(session);
    const Fields fields = read_fields(payload_text(text), MessageType::logged_device);
    EXPECT_EQ(fields.at(Field::time_left), "3600");
    EXPECT_EQ(fields.at(Field::dev_type), "x 0600010      \xc3\xa9");
    EXPECT_EQ(fields.size(), 11U);
}

TEST(Message, ReaderTakesOnlyWholeFieldsOfItsOwnType) {
    const std::pair<std::string, Fields> cases[] = {
        {wire("3002", "|017001a|018000|017001b"), {{Field::ssid, "b"}, {Field::guest_ssid, ""}}},
        {wire("3002", "|017999short|018001g"), {{Field::guest_ssid, "g"}}},
        {wire("3002", "|017003ab"), {}},
        {wire("3002", "|017|01||"), {}},
        {wire("3002", "017001a"), {}},
        {wire("3002",
              "|017001a\x05"
              "004|018001g"),
         {{Field::ssid, "a"}}},
        {wire("3004", "|017001a"), {}},
    };
    for (const auto& [text, fields] : cases) EXPECT_EQ(read_fields(text, MessageType::push), fields) << text;

    const std::string whole = wire("3002", "|017001a");
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_TRUE(read_fields(whole.substr(0, size), MessageType::push).empty()) << size;
    }
}

TEST(StatusMessages, RequestAsksForEverythingInItsOrder) {
    EXPECT_EQ(kctrl_msg_build_status_request(),
              wire("1004",
                   "|011|012|013|014|022|023|017|019|018|020|021|029|030|033|034|035|036|037|038|040|041|042|043|044"
                   "|045|046|047|048|081|082|024|027|028|025|"));
}

TEST(StatusMessages, AnswerFollowsTheRequest) {
    const Fields status{{Field::ssid, "Cafe"}, {Field::ip, "10.0.0.2"}, {Field::custom_whitelist, "a.example\n"}};
    EXPECT_THAT(kctrl_msg_build_status_response(wire("1004", "|017|037|022|048|014|"), status),
                ElementsAre(wire("3004", "|017004Cafe|099006Unknow|099006Unknow|01400810.0.0.2|099006Unknow"),
                            wire("3004", "|048010a.example\n|01400810.0.0.2")));
    EXPECT_THAT(kctrl_msg_build_status_response(wire("1005", "|017|"), status), ElementsAre(wire("3005", "")));
    EXPECT_THAT(kctrl_msg_build_status_response("\0011x004\002\t017", status), ElementsAre("\0013\005000\004\003\004"));
    EXPECT_THAT(kctrl_msg_build_status_response("\0011\005004x\t017", status),
                ElementsAre("\0013\005004\002000\004\003\004"));
    EXPECT_THAT(kctrl_msg_build_status_response("\0011\005004", status), ElementsAre(wire("3004", "")));
}

TEST(StatusMessages, NothingOutgrowsAPayload) {
    std::string request = "|048";
    std::string entries;
    for (int i = 100; i < 300; ++i) {
        request += "|017";
        entries += str_format("host%d.example\n", i);
    }
    const auto replies = kctrl_msg_build_status_response(
        wire("1004", request), {{Field::ssid, std::string(300, 's')}, {Field::custom_whitelist, entries}});
    ASSERT_EQ(replies.size(), 2U);
    EXPECT_LE(replies[0].size(), kLongestMessage);
    EXPECT_EQ(read_fields(replies[0], MessageType::status).at(Field::ssid), std::string(127, 's'));
    EXPECT_EQ(read_fields(replies[1], MessageType::status).at(Field::custom_whitelist), entries.substr(0, 992));
}

TEST(StatusMessages, WithdrawingAcceptanceLeavesLikeNumbersAlone) {
    const auto report = [](bool accepted) {
        return kctrl_msg_build_stats("AA", {10'860'011, 7}, {3, {128, 28, 100}, {0.5F, 0.254F, 0}}, accepted);
    };
    EXPECT_EQ(report(true), wire("2071",
                                 "|012002AA|07200810860011|0730017|0330013|075003128|07600228|077003100|0780040.50"
                                 "|0790040.25|0800040.00|0860011"));
    EXPECT_EQ(with_settings_withdrawn(report(true)), report(false));
    EXPECT_EQ(with_settings_withdrawn(report(false)), std::nullopt);
}

}  // namespace
}  // namespace kelvaro
