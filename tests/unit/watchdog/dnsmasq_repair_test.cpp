/*
 * Runs fix_dnsmasq_conf over a table of configuration files and compares the file it leaves and
 * the commands it gives. Each case gets its own directory and runner, so nothing carries over from
 * one to the next.
 */
#include "watchdog/dnsmasq_repair.h"

#include <gtest/gtest.h>

#include "common/settings.h"
#include "support/fake_clock.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

TEST(DnsmasqRepair, MendsThePortalLineAndRestartsOnlyForIt) {
    const std::string current = str_format("address=/%s/10.200.0.1\n", settings::kLocalPortalHost);
    const std::string former = str_format("address=/%s/10.200.0.1\n", settings::kFormerLocalPortalHost);
    // The block that is appended when strict-order is missing. Its server line is commented out.
    const std::string strict = str_format("strict-order\n#server=%s\n", settings::kRadiusAddressA);
    const std::vector<std::string> restart{"killall dnsmasq", "/etc/init.d/dnsmasq start"};
    // Adding only the strict-order block leaves dnsmasq running; a restart follows where the
    // portal's line was missing or the former name was found. A last line without a line end gets
    // one before anything is appended, as cache-size=0 shows. An address option that gives another
    // name the portal's address leaves the file untouched, even beside the former name or after a
    // leading blank.
    const struct {
        std::string before;
        std::string after;
        std::vector<std::string> commands;
    } cases[] = {
        {current + "strict-order", current + "strict-order", {}},
        {current, current + strict, {}},
        {former, current + strict, restart},
        {former + current + strict, former + current + strict, restart},
        {"", current + strict, restart},
        {"cache-size=0", "cache-size=0\n" + current + strict, restart},
        {former + "address=/venue/10.200.0.1\n", former + "address=/venue/10.200.0.1\n", {}},
        {" address=/venue/10.200.0.1\n", " address=/venue/10.200.0.1\n", {}},
        // Neither is an address option, and the portal's name would not resolve.
        {"listen-address=10.200.0.1\n", "listen-address=10.200.0.1\n" + current + strict, restart},
        {former + "#address=/venue/10.200.0.1\n", current + "#address=/venue/10.200.0.1\n" + strict, restart},
    };
    for (const auto& [before, after, commands] : cases) {
        const TempDir dir;
        FakeRunner runner;
        FakeClock clock;
        fix_dnsmasq_conf(runner, clock, dir.write("conf", before));
        EXPECT_EQ(dir.read("conf"), after);
        EXPECT_EQ(runner.take_commands(), commands) << before;
    }
}

}  // namespace
}  // namespace kelvaro
