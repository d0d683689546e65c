#include "service/timer_schedule.h"

#include <gmock/gmock.h>

namespace kelvaro {
namespace {

using testing::ElementsAre;

std::vector<int> passes_with(bool DueChores::*chore, int count) {
    TimerSchedule schedule;
    std::vector<int> passes;
    for (int pass = 0; pass < count; ++pass) {
        if (schedule.next_pass().*chore) passes.push_back(pass);
    }
    return passes;
}

TEST(TimerSchedule, KeepsItsRhythmsAcrossTheWraps) {
    EXPECT_THAT(passes_with(&DueChores::early_update_check, 14400), ElementsAre(300));
    EXPECT_THAT(passes_with(&DueChores::clock_and_update_check, 30000), ElementsAre(7200, 14400, 21600, 28800));
    EXPECT_THAT(passes_with(&DueChores::uptime_and_users, 44), ElementsAre(5, 10, 15, 20, 25, 30, 38, 43));
    EXPECT_THAT(passes_with(&DueChores::peer_link_recovery, 100), ElementsAre(30, 63, 96));
    EXPECT_THAT(passes_with(&DueChores::status_and_probe, 100), ElementsAre(33, 66, 99));
}

}  // namespace
}  // namespace kelvaro
