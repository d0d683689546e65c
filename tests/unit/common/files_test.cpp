#include "common/files.h"

#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <thread>

#include "common/arp.h"
#include "common/interface.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

TEST(Files, ReplacingKeepsTheMode) {
    const TempDir dir;
    ASSERT_TRUE(replace_file(dir / "file", "old", 0640));
    ASSERT_TRUE(replace_file(dir / "file", "new", 0666));
    struct stat status {};
    ::stat((dir / "file").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0640U);
    EXPECT_EQ(dir.read("file"), "new");
}

TEST(Files, AWriteThatFailsLeavesTheOldFile) {
    const TempDir dir;
    const auto path = dir.write("file", "old");
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const rlimit full{4, before.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &full);
    const bool replaced = replace_file(path, "more than fits");
    ::setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_FALSE(replaced);
    EXPECT_EQ(dir.read("file"), "old");
    EXPECT_FALSE(file_exists(path + ".tmp"));
}

TEST(Files, EditorsTakeTurns) {
    const TempDir dir;
    const auto path = dir.write("file", "");
    const auto append = [&] {
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(edit_file(path, [](const auto& text) { return text + 'x'; }));
    };
    std::thread other(append);
    append();
    other.join();
    EXPECT_EQ(dir.read("file").size(), 40U);
}

TEST(Arp, FindsWholeAddressesAndOnlyBridgeStations) {
    const TempDir dir;
    const ArpTable arp("br-test", dir.write("arp",
                                            "IP address   HW type Flags HW address        Mask Device\n"
                                            "10.200.0.10  0x1     0x2   02:00:00:00:00:0a *    eth0\n"
                                            "10.200.0.11  0x1     0x2   02:00:00:00:00:0a *    br-test\n"
                                            "10.200.0.12  0x1     0x0   00:00:00:00:00:00 *    br-test\n"));
    EXPECT_EQ(arp.arp_get_mac(Ipv4(10, 200, 0, 10)), Mac::parse("02000000000a"));
    EXPECT_EQ(arp.arp_get_mac(Ipv4(10, 200, 0, 1)), std::nullopt);
    EXPECT_EQ(arp.arp_get_mac(Ipv4(10, 200, 0, 12)), std::nullopt);  // still incomplete
    EXPECT_EQ(arp.arp_get_ip(*Mac::parse("02-00-00-00-00-0A")), Ipv4(10, 200, 0, 11));
}

TEST(Interface, AMissingOneGivesDigitsAfterAHundredSeconds) {
    FakeClock clock;
    EXPECT_EQ(get_iface_mac_text("lo", clock), "00-00-00-00-00-00");
    EXPECT_THAT(get_iface_mac_text("missing0", clock), testing::MatchesRegex("[0-9]{17}"));
    EXPECT_EQ(clock.elapsed(), std::chrono::seconds(100));
}

}  // namespace
}  // namespace kelvaro
