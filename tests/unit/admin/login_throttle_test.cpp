#include "admin/login_throttle.h"

#include <gtest/gtest.h>

#include "clients/slot_plan.h"
#include "support/fake_clock.h"

namespace kelvaro {
namespace {

using std::chrono::seconds;

constexpr Ipv4 kGuesser(10, 200, 0, 9);
constexpr Ipv4 kAdministrator(10, 200, 0, 10);
const std::optional<Mac> kGuessingStation = Mac::parse("02:00:00:00:00:09");
const std::optional<Mac> kAdministratorsStation = Mac::parse("02:00:00:00:00:0a");

// The n-th of many addresses that one station may give itself.
Ipv4 address(int n) {
    return Ipv4(10, 200, static_cast<std::uint8_t>(1 + n / 250), static_cast<std::uint8_t>(n % 250));
}

// The n-th of many MAC addresses that one host may make up.
std::optional<Mac> made_up_station(int n) {
    return Mac::parse("02:00:00:02:" + std::to_string(10 + n / 90) + ":" + std::to_string(10 + n % 90));
}

class LoginThrottleTest : public testing::Test {
protected:
    // How long a guesser who tries once a second waits for the next guess to be checked.
    int wait_for_a_check() {
        int waited = 0;
        for (; !throttle.admit(kGuesser, std::nullopt); ++waited) clock.pause(seconds(1));
        return waited;
    }

    FakeClock clock;
    LoginThrottle throttle{clock, SlotPlan(128).size()};
};

TEST_F(LoginThrottleTest, FailuresAfterTheFirstFewCostGrowingWaits) {
    std::vector<int> waits;
    for (int i = 0; i < 10; ++i) waits.push_back(wait_for_a_check());
    EXPECT_EQ(waits, (std::vector<int>{0, 0, 0, 0, 5, 10, 20, 40, 60, 60}));
}

TEST_F(LoginThrottleTest, AWaitHoldsOnlyTheAddressAndASuccessEndsIt) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(throttle.admit(kGuesser, std::nullopt));
    EXPECT_FALSE(throttle.admit(kGuesser, std::nullopt));
    EXPECT_TRUE(throttle.admit(kAdministrator, std::nullopt));

    clock.pause(seconds(5));
    ASSERT_TRUE(throttle.admit(kGuesser, std::nullopt));
    throttle.succeeded(kGuesser, std::nullopt);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(throttle.admit(kGuesser, std::nullopt));
}

TEST_F(LoginThrottleTest, AQuietAddressStartsAfresh) {
    for (int i = 0; i < 8; ++i) throttle.admit(kGuesser, std::nullopt);
    clock.pause(seconds(15 * 60 + 1));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(throttle.admit(kGuesser, std::nullopt));
}

TEST_F(LoginThrottleTest, AStationWaitsWhateverAddressItGuessesFrom) {
    int checked = 0;
    for (int n = 0; n < 200; ++n) checked += throttle.admit(address(n % 50), kGuessingStation);
    EXPECT_EQ(checked, 4);
    EXPECT_TRUE(throttle.admit(kAdministrator, kAdministratorsStation));

    clock.pause(seconds(5));
    ASSERT_TRUE(throttle.admit(address(7), kGuessingStation));
    throttle.succeeded(address(7), kGuessingStation);
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(throttle.admit(address(n), kGuessingStation));
}

// An office behind one address: one of its stations guessing does not hold up another. A station that changes its MAC
// address to guess on is held up by the address.
TEST_F(LoginThrottleTest, AnAddressWaitsOnlyForFailuresOfSeveralStations) {
    for (int i = 0; i < 10; ++i) throttle.admit(kGuesser, kGuessingStation);
    EXPECT_FALSE(throttle.admit(kGuesser, kGuessingStation));
    EXPECT_TRUE(throttle.admit(kGuesser, kAdministratorsStation));

    int checked = 0;
    for (int n = 0; n < 50; ++n)
        checked += throttle.admit(kAdministrator, Mac::parse("02:00:00:01:00:" + std::to_string(10 + n)));
    EXPECT_EQ(checked, 4);
}

TEST_F(LoginThrottleTest, AFullTableKeepsTheStationsThatWait) {
    for (int i = 0; i < 5; ++i) throttle.admit(kGuesser, kGuessingStation);
    ASSERT_FALSE(throttle.admit(kGuesser, kGuessingStation));
    // Strangers, one guess each, more than the table holds.
    for (int n = 0; n < 1030; ++n) {
        ASSERT_TRUE(throttle.admit(address(n), made_up_station(n)));
    }
    EXPECT_FALSE(throttle.admit(kGuesser, kGuessingStation));
    EXPECT_FALSE(throttle.admit(address(3), kGuessingStation));
}

// A host that makes up more MAC addresses than the table has room for, each guessing until it waits: the ones without
// room count by their address alone, and everybody else is checked as before.
TEST_F(LoginThrottleTest, AFullTableOfStationsHoldsUpNobodyElse) {
    constexpr int kStrangers = 1100;
    for (int n = 0; n < kStrangers; ++n) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(throttle.admit(address(n), made_up_station(n)));
        ASSERT_FALSE(throttle.admit(address(n), made_up_station(n)));
    }
    EXPECT_TRUE(throttle.admit(kAdministrator, kAdministratorsStation));
    // Those with room still wait wherever they go, and so do the addresses of those without.
    EXPECT_FALSE(throttle.admit(kGuesser, made_up_station(0)));
    EXPECT_FALSE(throttle.admit(address(kStrangers - 1), made_up_station(kStrangers + 1)));

    // One more without room may guess a few times from a fresh address, then waits there.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(throttle.admit(kGuesser, made_up_station(kStrangers + 2)));
    EXPECT_FALSE(throttle.admit(kGuesser, made_up_station(kStrangers + 3)));
}

}  // namespace
}  // namespace kelvaro
