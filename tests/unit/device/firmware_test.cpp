#include "device/firmware.h"

#include <gmock/gmock.h>

#include <map>

#include "common/text.h"
#include "support/captured_log.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"
#include "support/update_files.h"

namespace kelvaro {
namespace {

using testing::Contains;
using testing::Each;
using testing::HasSubstr;
using testing::Not;

// Made with signify over the manifests of one image as 1.0.100 and as 1.0.101; the foreign one with another key.
const std::string kPublicKey =
    "untrusted comment: test public key\n"
    "RWR766bLwz9DFcG4hQjPz0biirlO9q8t01d8wYvAtcfwM8EXjxhEPWC0\n";
const std::string kManifest =
    "version 1.0.100\nsha256 179c23f41ee27a7474df0662f97023168ddcf837989573fcddd5941adca62a68\n";
const std::string kSignature =
    "untrusted comment: verify with t.pub\n"
    "RWR766bLwz9DFTFETKEUHneeJasHJ8BRnUq6EcJKbV4b32nzrY6AxH9NK/xMevkQb9Oy6km8S80rCcTx9/quH9R5we2sq7ZnzQE=\n";
const std::string kSignatureAs101 =
    "untrusted comment: verify with t.pub\n"
    "RWR766bLwz9DFQF5vp1X9nPydm+WmINjeZKNK6E4EOig4XjNCURQaoU+dTowsRimDMqtBbEQcUakHu/LTvsExKhI/etkj511dAg=\n";
const std::string kForeignSignature =
    "untrusted comment: verify with f.pub\n"
    "RWSSJki7mgy3pJvdheArSQM5exLlqw98AvxFwZBDtv68u5Mgtjip/bH8AynHduqvj6omGkKz19WypBSrhu8JEEtsYqR2lVGTzA4=\n";
const std::string kDigest = "0123456789abcdef0123456789abcdef\n";

// The device runs an older version than 1.0.100, which is published and signed.
struct Release {
    Release() {
        dir.write("template", "http://updates/%s/%s.%s\n");
        dir.write("key", kPublicKey);
        runner.on("wget", [this](const Command& command) {
            const std::string& url = command.argv.back();
            const auto file = published.find(url.substr(url.rfind('.') + 1));
            if (file == published.end()) return CommandResult{1, ""};
            return CommandResult{0, file->second};
        });
    }

    bool left_for_update() { return dir.read("due") == "1.0.100"; }

    TempDir dir;
    UpdateFiles files = update_files_in(dir);
    std::map<std::string, std::string> published{
        {"txt", "1.0.100\n"}, {"manifest", kManifest}, {"sig", kSignature}, {"md5", kDigest}};
    FakeRunner runner;
    Firmware firmware{runner, files};
};

class FirmwareTest : public testing::Test, public Release {};

TEST_F(FirmwareTest, LeavesForASignedNewerVersionAtMostOnceADay) {
    EXPECT_FALSE(firmware.confirm_newer_firmware());
    EXPECT_FALSE(firmware.update_check(false));
    EXPECT_TRUE(firmware.newer_firmware());
    EXPECT_FALSE(left_for_update());

    EXPECT_TRUE(firmware.update_check(true));
    EXPECT_TRUE(left_for_update());
    EXPECT_EQ(dir.read("latest"), "1.0.100");
    EXPECT_THAT(runner.take_commands(), Contains("wget -q -T 2 -O - http://updates/1.0.100/unknow.manifest"));

    // Back from an update that did not flash: a stalled download would cost every guest the same outage again.
    dir.write("due", "");
    take_log();
    EXPECT_FALSE(firmware.update_check(true));
    EXPECT_THAT(take_log(), Contains(HasSubstr("firmware 1.0.100 waits")));
    EXPECT_FALSE(left_for_update());
    // An administrator's order is not held back.
    EXPECT_FALSE(firmware.update_check(false));
    EXPECT_TRUE(firmware.confirm_newer_firmware());
    EXPECT_TRUE(left_for_update());
}

// Every guest loses the session when the daemon leaves: the version file alone, which anybody on the way can write,
// must not make it.
TEST_F(FirmwareTest, DoesNotLeaveForAVersionThatItsPublisherDidNotSign) {
    const std::pair<const char*, void (*)(Release&)> faults[] = {
        {"no manifest", [](Release& t) { t.published.erase("manifest"); }},
        {"no signature", [](Release& t) { t.published.erase("sig"); }},
        {"no digest", [](Release& t) { t.published.erase("md5"); }},
        {"foreign signature", [](Release& t) { t.published["sig"] = kForeignSignature; }},
        {"signed as another version", [](Release& t) { t.published["sig"] = kSignatureAs101; }},
        {"manifest of another version",
         [](Release& t) { t.published["manifest"] = str_replace(kManifest, "1.0.100", "1.0.101"); }},
        {"manifest with more lines", [](Release& t) { t.published["manifest"] = kManifest + "reboot\n"; }},
        {"error page as the signature", [](Release& t) { t.published["sig"] = "<!DOCTYPE html>\n"; }},
        {"no key on the device", [](Release& t) { t.dir.write("key", ""); }},
    };
    for (const auto& [name, fault] : faults) {
        Release test;
        fault(test);
        take_log();
        EXPECT_FALSE(test.firmware.update_check(true)) << name;
        EXPECT_FALSE(test.firmware.update_check(false)) << name;
        EXPECT_FALSE(test.firmware.newer_firmware()) << name;
        EXPECT_FALSE(test.left_for_update()) << name;
        EXPECT_THAT(take_log(), Contains(HasSubstr("firmware 1.0.100 not taken: "))) << name;
    }
}

TEST_F(FirmwareTest, TakesNoVersionFromWhatIsNoVersion) {
    const std::string too_long = "1.0." + std::string(10000, '1');
    for (const std::string& no_version : {std::string(), std::string("\n"), std::string("<html>"),
                                          std::string("2.0; reboot"), std::string("2..0"), too_long}) {
        published["txt"] = no_version;
        EXPECT_EQ(firmware.fw_latest_version_fetch(), std::nullopt) << no_version.substr(0, 10);
        EXPECT_FALSE(firmware.update_check(true));
        EXPECT_EQ(dir.read("latest"), "(missing)");
    }
    runner.take_commands();
    published["txt"] = "1.0.9\n";
    EXPECT_FALSE(firmware.update_check(true));
    EXPECT_THAT(runner.take_commands(), Each(Not(HasSubstr("manifest"))));
}

// The tool's own time-out is for each wait; a server that trickles a file must not hold the timer: it costs the
// version's fetch and at most one more.
TEST_F(FirmwareTest, BoundsEachFetchAndTakesNothingFromAToolThatWasStopped) {
    std::vector<std::optional<std::chrono::milliseconds>> limits;
    runner.on("wget", [&](const Command& command) {
        limits.push_back(command.time_limit);
        const bool version = ends_with(command.argv.back(), ".txt");
        return std::optional<CommandResult>(CommandResult{version ? 0 : 1, version ? "1.0.100\n" : "version"});
    });
    EXPECT_FALSE(firmware.update_check(true));
    EXPECT_THAT(limits, Each(std::chrono::milliseconds(5000)));
    EXPECT_EQ(limits.size(), 2u);
}

TEST_F(FirmwareTest, StopsAtTheFirstReleaseFileThatIsNotFetched) {
    const std::pair<const char*, std::vector<std::string>> faults[] = {
        {"manifest", {"txt", "manifest"}},
        {"sig", {"txt", "manifest", "sig"}},
        {"md5", {"txt", "manifest", "sig", "md5"}},
    };
    for (const auto& [missing, fetched] : faults) {
        Release test;
        test.published.erase(missing);
        EXPECT_FALSE(test.firmware.update_check(true)) << missing;
        std::vector<std::string> taken;
        for (const auto& command : test.runner.take_commands()) taken.push_back(command.substr(command.rfind('.') + 1));
        EXPECT_EQ(taken, fetched) << missing;
    }
}

// A refusal holds for the files that were refused: the genuine ones, published after a forgery, are taken.
TEST_F(FirmwareTest, DoesNotLeaveForTheFilesThatTheWatchdogRefused) {
    dir.write("refused", refusal_of("1.0.100", kDigest, kSignature));
    EXPECT_FALSE(firmware.update_check(true));
    EXPECT_FALSE(left_for_update());

    published["md5"] = "fedcba9876543210fedcba9876543210\n";
    EXPECT_TRUE(firmware.update_check(true));
    EXPECT_TRUE(left_for_update());
}

}  // namespace
}  // namespace kelvaro
