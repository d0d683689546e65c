/*
 * Runs the watchdog against a fake clock and a fake runner and checks what it does in which cycle:
 * look for the process, probe the web server, restart the daemon. Time passes only on the fake
 * clock, so elapsed() gives the exact sum of the waits. The fixture builds a new Watchdog for
 * every watch(), so between two calls only the files, the clock and the runner carry anything
 * over.
 */
#include "watchdog/watchdog.h"

#include <gmock/gmock.h>

#include "common/files.h"
#include "support/captured_log.h"
#include "support/fake_clock.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"
#include "support/update_files.h"
#include "watchdog/watch_runner.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

constexpr char kFind[] = "pgrep /usr/sbin/kelvaro";
constexpr char kProbe[] = "wget --timeout=5 http://127.0.0.1";
constexpr char kStart[] = "/etc/init.d/kelvaro start -r";

struct WatchdogTest : testing::Test {
    WatchdogTest() { take_log(); }

    void watch(bool skip_grace) { Watchdog(runner, clock, files).watch(skip_grace); }

    TempDir dir;
    UpdateFiles files = update_files_in(dir);
    FakeRunner runner;
    FakeClock clock;
};

TEST_F(WatchdogTest, AtBootWaitsSevenCyclesBeforeItLooks) {
    watch(false);

    // Seven cycles of 20 seconds, then 1 and 15 seconds that belong to the restart.
    EXPECT_EQ(clock.elapsed(), 140s + 1s + 15s);
    EXPECT_THAT(runner.take_commands(), ElementsAre(kFind, "killall kelvaro", kStart));
    const auto log = take_log();
    ASSERT_EQ(log.size(), 9U);
    EXPECT_EQ(log[0], "<6> Kwatch: 0: count = 0");
    EXPECT_EQ(log[6], "<6> Kwatch: 0: count = 6");
    // With no process found, the number is logged as 0.
    EXPECT_EQ(log[7], "<6> Kwatch Info: 0: Kelvaro PID: 0");
    EXPECT_EQ(log[8], "<6> Kwatch: 0: Kelvaro restart done");
}

TEST_F(WatchdogTest, ProbesFromTheEighthCycleAndAcceptsOnly404) {
    runner.prints("pgrep", "412\n");
    runner.on("wget", [&](const Command&) {
        // The eighth cycle falls at 140 seconds and gets the 404 that counts as healthy. The
        // ninth, at 160, gets a page, which counts as no answer although wget succeeds.
        return CommandResult{0, clock.elapsed() < 160s ? "HTTP error 404\n" : "Download completed\n"};
    });
    // From here on the process is gone, so the search that follows killall finds nothing and the
    // start comes without a further wait.
    runner.on("killall", [&](const Command&) {
        runner.fails("pgrep");
        return CommandResult{};
    });

    watch(true);

    std::vector<std::string> expected(7, kFind);
    expected.insert(expected.end(), {kFind, kProbe, kFind, kProbe, "killall kelvaro", kFind, kStart});
    EXPECT_EQ(runner.take_commands(), expected);
    EXPECT_EQ(clock.elapsed(), 160s + 15s);
    EXPECT_THAT(take_log(), ElementsAre("<6> Kwatch Info: 0: Kelvaro HTTP Server not respond",
                                        "<6> Kwatch: 0: Kelvaro restart done"));
}

// A newer version is published, but a guest whose session has ended passes until the daemon is back.
TEST_F(WatchdogTest, StartsADaemonThatDiedAtOnceAndUpdatesOnlyOneThatLeftForIt) {
    dir.write("latest", "99.0.1");
    runner.fails("pgrep");
    runner.prints("--version", "1.0.9\n");

    watch(true);
    // The newer version alone causes no update: without the due file, the daemon is started
    // straight away.
    EXPECT_THAT(runner.take_commands(), ElementsAre(kFind, "killall kelvaro", kStart));
    EXPECT_EQ(clock.elapsed(), 1s + 15s);

    dir.write("due", "99.0.1");
    watch(true);
    const auto commands = runner.take_commands();
    EXPECT_THAT(commands, testing::Contains("/usr/sbin/kelvaro --version"));
    // Whatever becomes of the update, the daemon is started last. The due file is used up, so the
    // next death is handled as an ordinary one.
    EXPECT_EQ(commands.back(), kStart);
    EXPECT_FALSE(file_exists(files.update_due));
}

TEST_F(WatchdogTest, LeavesTheVerdictToTheProbeWhenTheProcessListIsUnreadable) {
    // A search that cannot run is not the same as a search without a result, which would restart
    // the daemon without a probe.
    runner.cannot_start("pgrep");
    watch(true);
    EXPECT_EQ(take_log().at(0), "<6> Kwatch Info: 0: Kelvaro HTTP Server not respond");
}

// The daemon's tag and line would send whoever reads the log to the wrong program.
TEST(WatchRunner, TellsOfAProgramThatCannotStartUnderTheWatchdogsTag) {
    // Starts a real process, unlike the tests above, and has no fixture to empty the log.
    WatchRunner runner;
    take_log();
    EXPECT_FALSE(runner.succeeds({"kelvaro-no-such-program"}));
    EXPECT_THAT(take_log(), ElementsAre("<6> Kwatch Info: 0: cannot start: No such file or directory"));
}

}  // namespace
}  // namespace kelvaro
