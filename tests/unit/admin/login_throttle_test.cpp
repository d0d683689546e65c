#include "admin/login_throttle.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace kelvaro {
namespace {

using std::chrono::seconds;

constexpr Ipv4 kGuesser(10, 200, 0, 9);
constexpr Ipv4 kAdministrator(10, 200, 0, 10);

class LoginThrottleTest : public testing::Test {
protected:
    // How long a guesser who tries once a second waits for the next guess to be checked.
    int wait_for_a_check() {
        int waited = 0;
        for (; !throttle.admit(kGuesser); ++waited) clock.pause(seconds(1));
        return waited;
    }

    FakeClock clock;
    LoginThrottle throttle{clock};
};

TEST_F(LoginThrottleTest, FailuresAfterTheFirstFewCostGrowingWaits) {
    std::vector<int> waits;
    for (int i = 0; i < 10; ++i) waits.push_back(wait_for_a_check());
    EXPECT_EQ(waits, (std::vector<int>{0, 0, 0, 0, 5, 10, 20, 40, 60, 60}));
}

TEST_F(LoginThrottleTest, AWaitHoldsOnlyTheAddressAndASuccessEndsIt) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(throttle.admit(kGuesser));
    EXPECT_FALSE(throttle.admit(kGuesser));
    EXPECT_TRUE(throttle.admit(kAdministrator));

    clock.pause(seconds(5));
    ASSERT_TRUE(throttle.admit(kGuesser));
    throttle.succeeded(kGuesser);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(throttle.admit(kGuesser));
}

TEST_F(LoginThrottleTest, AQuietAddressStartsAfresh) {
    for (int i = 0; i < 8; ++i) throttle.admit(kGuesser);
    clock.pause(seconds(15 * 60 + 1));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(throttle.admit(kGuesser));
}

}  // namespace
}  // namespace kelvaro
