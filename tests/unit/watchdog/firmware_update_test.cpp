/*
 * Drives check_firmware_update through a whole update with a fake runner in place of wget, the
 * daemon and sysupgrade. Update lays out a device and a release that installs; a test spoils one
 * thing in it, runs the check and looks at the commands, the log and the files left behind. The
 * outcomes to keep apart are installed, not installed but tried again, and refused, which alone
 * leaves a record in the refused file. The log is shared by all tests, so a test that reads it
 * empties it first with take_log().
 */
#include "watchdog/firmware_update.h"

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <chrono>
#include <map>
#include <tuple>
#include <vector>

#include "support/captured_log.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"
#include "support/update_files.h"

namespace kelvaro {
namespace {

using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Made with signify, each over a manifest of a version and the SHA-256 digest of an image.
const std::string kComment = "untrusted comment: test\n";
const std::string kImage = "firmware 1.0.23\n";
// Compared with the image before the signature gets a say: a mismatch means a bad transfer, not a
// bad release.
const std::string kDigest = "9815d1f36fe0bb7b74868fc3b6f50747";
const std::string kPublicKey = kComment + "RWT9CCHjRP4JZZBzrl0jQ0o7fKQGoQr1h/PH/yNKNov483LwNT3aiD1w\n";
// Of kImage as 1.0.10.
const std::string kSignature =
    kComment + "RWT9CCHjRP4JZdsY1RNQCc8EE3UttpsOiImRyLPD6cFzBTUkL/ATE71W7hN1f1nmZTGmt+olBMuJbVpH5jPp07dz+EOs2n7NgQk=\n";
// Well formed, so that with a whole image it leads to a refusal and not merely to another try.
const std::string kForeignSignature =
    kComment + "RWS5pK12yiyirLJjNb0HUVaTMDWdvsgJY3M8718KAWAmN8yIiMOFc7E3MKsRufmkkW5+Qrh8a3vGl6vPWy0z/puaMEoN2H7niwc=\n";
// Of the image "other\n" as 1.0.10.
const std::string kSignatureOfOtherImage =
    kComment + "RWT9CCHjRP4JZYHWqL87FEb0fRBEvZxbGAjSbcPIGjUx4ilk1iPvLMklvkbXtNsNSit3OFq94vTNeG2AutTs98cUken6LZR8CQk=\n";
// Of kImage as 1.0.8, which is older than the device's own 1.0.9.
const std::string kSignatureAsOlderVersion =
    kComment + "RWT9CCHjRP4JZZ3dBveHmeIDNJ+ZbR1cJYZ79k5xHIAc8Xe3oYm5OPOViHslqnsWvJ4RyarGHwWNWEkgoD3OY339cnuanHB17g8=\n";
// Of kImage itself, with no version.
const std::string kSignatureOfImageAlone =
    kComment + "RWT9CCHjRP4JZdkxcueEMlzJIepq9dbbQOqXp3G/SGt3sLXKCIEZ1kbaFBc04KTyGLYsAGUYV4Bzpj/dwk5CXbAjDzmbge5qeA8=\n";

// A device at 1.0.9, with 1.0.10 published and signed.
struct Update {
    // The template has three places, for version, board and file extension. Its other percent
    // signs, in %20 and %n, must reach the URL unchanged, so the template cannot simply be used as
    // a printf format.
    Update() {
        dir.write("latest", "1.0.10");
        dir.write("template", "http://updates/%s/a%20%n-%s.%s\n");
        dir.write("key", kPublicKey);
        dir.write("board", "tplink,eap245,v3\n");
        runner.prints("--version", "1.0.9\n");
        // The command is wget -O FILE URL, so argument 2 is the destination and argument 3 the
        // address. The last three characters of the address pick the published file; one that is
        // not published fails with status 8 and writes nothing. The handler holds a pointer to
        // this object, which therefore must not be copied or moved.
        runner.on("wget", [this](const Command& command) {
            const std::string& url = command.argv.at(3);
            const auto file = published.find(url.substr(url.size() - 3));
            if (file == published.end()) return CommandResult{8, "HTTP error 404\n"};
            EXPECT_TRUE(replace_file(command.argv.at(2), file->second));
            return CommandResult{0, "Writing\n\rfile  50%\rfile 100%\n"};
        });
    }

    // Can be called repeatedly: the directory, the published files and the recorded commands stay
    // between runs, which the tests of a second try rely on.
    bool run() { return check_firmware_update(runner, files); }

    // Declared before files, whose paths are made from it.
    TempDir dir;
    UpdateFiles files = update_files_in(dir);
    std::map<std::string, std::string> published{{"bin", kImage}, {"md5", kDigest + "\n"}, {"sig", kSignature}};
    FakeRunner runner;
};

using Change = std::pair<const char*, void (*)(Update&)>;

TEST(FirmwareUpdate, FlashesANewerSignedImage) {
    Update update;
    // Only the first comma of the board's name becomes an underscore: tplink,eap245,v3 gives
    // tplink_eap245,v3.
    const auto download = [&](const char* file, const char* extension) {
        return "wget -O " + update.dir / file + " http://updates/1.0.10/a%20%n-tplink_eap245,v3." + extension;
    };
    take_log();

    EXPECT_TRUE(update.run());

    // The order matters: the version is asked first, and sysupgrade comes only after the image,
    // its digest and its signature have arrived.
    EXPECT_THAT(update.runner.take_commands(),
                ElementsAre("/usr/sbin/kelvaro --version", download("img", "bin"), download("md5", "md5"),
                            download("sig", "sig"), "/sbin/sysupgrade -q " + update.files.image));
    EXPECT_THAT(take_log(), ElementsAre("<6> Kwatch: 0: firmware_link: " + download("img", "bin"),
                                        "<6> Kwatch: 0: md5_link " + download("md5", "md5")));
}

TEST(FirmwareUpdate, NamesAnUnknownBoard) {
    Update update;
    update.files.board_name = update.dir / "missing";
    update.run();
    // The spelling is the one that goes into the address, so a release for such devices is looked
    // up under exactly this name.
    EXPECT_THAT(update.runner.take_commands(), Contains(HasSubstr("-unknow.bin")));
}

TEST(FirmwareUpdate, StartsNoDownloadWithoutANewerVersionAndAUrl) {
    const Change changes[] = {
        {"no version file", [](Update& u) { u.files.latest_version = u.dir / "missing"; }},
        {"same version", [](Update& u) { u.dir.write("latest", "1.0.9.0"); }},
        {"older version", [](Update& u) { u.dir.write("latest", "0.99.99"); }},
        {"path in the version", [](Update& u) { u.dir.write("latest", "2/../../old"); }},
        {"error page as the version", [](Update& u) { u.dir.write("latest", "404 Not Found"); }},
        {"version too long", [](Update& u) { u.dir.write("latest", "1.0." + std::string(100, '1')); }},
        {"daemon does not tell", [](Update& u) { u.runner.prints("--version", ""); }},
        {"two places in the template", [](Update& u) { u.dir.write("template", "http://updates/%s.%s"); }},
        {"four places in the template", [](Update& u) { u.dir.write("template", "http://%s/%s/%s.%s"); }},
    };
    for (const auto& [name, change] : changes) {
        Update update;
        change(update);
        update.run();
        // Each also holds for an empty list, so a case may stop before the daemon is even asked
        // for its version.
        EXPECT_THAT(update.runner.take_commands(), Each("/usr/sbin/kelvaro --version")) << name;
    }
}

TEST(FirmwareUpdate, FlashesNothingThatFailsACheck) {
    // The digest file must hold 32 lower-case digits and nothing else but the line end. The cut
    // signature loses its line end and four characters of its text. The long one has 24 + 4000 =
    // 4024 bytes, less than the 4097 that its download may write.
    const Change changes[] = {
        {"no image", [](Update& u) { u.published.erase("bin"); }},
        {"empty image", [](Update& u) { u.published["bin"] = ""; }},
        {"digest with a file name", [](Update& u) { u.published["md5"] = kDigest + "  firmware.bin\n"; }},
        {"digest in upper case", [](Update& u) { u.published["md5"] = str_toupper(kDigest); }},
        {"foreign signature", [](Update& u) { u.published["sig"] = kForeignSignature; }},
        {"signature of another image", [](Update& u) { u.published["sig"] = kSignatureOfOtherImage; }},
        {"signed as an older version", [](Update& u) { u.published["sig"] = kSignatureAsOlderVersion; }},
        {"signature of the image alone", [](Update& u) { u.published["sig"] = kSignatureOfImageAlone; }},
        {"cut signature", [](Update& u) { u.published["sig"].resize(kSignature.size() - 5); }},
        {"long signature", [](Update& u) { u.published["sig"] = kComment + std::string(4000, 'A'); }},
        {"signature left from an earlier try",
         [](Update& u) {
             // The old signature would fit the image. The run must not fall back on it when the
             // download of a new one fails.
             u.dir.write("sig", kSignature);
             u.published.erase("sig");
         }},
        {"no key on the device", [](Update& u) { u.files.public_key = u.dir / "missing"; }},
    };
    for (const auto& [name, change] : changes) {
        Update update;
        change(update);
        take_log();
        EXPECT_FALSE(update.run()) << name;
        EXPECT_THAT(update.runner.take_commands(), Not(Contains(HasSubstr("sysupgrade")))) << name;
        // Whatever was fetched is deleted after a failure, so that it neither fills the device nor
        // is mistaken for a fresh download later.
        for (const char* file : {"img", "md5", "sig"}) EXPECT_FALSE(file_exists(update.dir / file)) << name << file;
        // Either wording will do here; which failures count as a refusal is the matter of the next
        // tests.
        EXPECT_THAT(take_log(), Contains(testing::ContainsRegex("firmware 1.0.10 (not installed|refused): .+")))
            << name;
    }
}

// The refusal names the files, so that the genuine ones published after a forgery are tried.
TEST(FirmwareUpdate, RefusesTheFilesOfAReleaseThatIsNotSignedAsItsVersion) {
    // In all three the image matches its digest and the signature is well formed. Only then does a
    // signature that does not fit say something about the release itself.
    const Change refusals[] = {
        {"signed as an older version", [](Update& u) { u.published["sig"] = kSignatureAsOlderVersion; }},
        {"foreign signature", [](Update& u) { u.published["sig"] = kForeignSignature; }},
        {"signature of another image", [](Update& u) { u.published["sig"] = kSignatureOfOtherImage; }},
    };
    for (const auto& [name, change] : refusals) {
        Update update;
        change(update);
        take_log();

        EXPECT_FALSE(update.run()) << name;
        EXPECT_THAT(take_log(), Contains("<6> Kwatch: 0: firmware 1.0.10 refused: not signed as this version")) << name;
        // The record is made from the version and the digest and signature as they were served,
        // line ends included. Other files under the same version number give another record.
        EXPECT_EQ(update.dir.read("refused"), refusal_of("1.0.10", update.published["md5"], update.published["sig"]))
            << name;
    }
}

TEST(FirmwareUpdate, TriesAReleaseAgainWhoseDownloadFailed) {
    Update update;
    update.published.erase("sig");
    EXPECT_FALSE(update.run());
    EXPECT_FALSE(file_exists(update.files.refused_version));

    update.published["sig"] = kSignature;
    EXPECT_TRUE(update.run());
    // The list holds the commands of both runs, since it was not taken in between; the first run
    // ended without its signature.
    EXPECT_THAT(update.runner.take_commands(), Contains("/sbin/sysupgrade -q " + update.files.image));
}

// What a transfer cut short, an error page served in a file's place or a device without its key gives is no verdict
// on the release, which is fetched again the next time.
TEST(FirmwareUpdate, TriesAgainAReleaseThatDidNotArriveWhole) {
    // The order of the checks shows in the image cut short with a foreign signature: the digest
    // fails first, so the signature is not judged and nothing is refused. A signature that cannot
    // be read as one, or a missing or damaged key, also leaves the question open.
    const Change changes[] = {
        {"wrong digest", [](Update& u) { u.published["md5"] = std::string(32, '0'); }},
        {"error page as the digest", [](Update& u) { u.published["md5"] = "<!DOCTYPE html>\n"; }},
        {"image cut short", [](Update& u) { u.published["bin"].resize(5); }},
        {"image cut short, with a foreign signature",
         [](Update& u) {
             u.published["bin"].resize(5);
             u.published["sig"] = kForeignSignature;
         }},
        {"error page as the signature",
         [](Update& u) { u.published["sig"] = "<!DOCTYPE html>\n<title>502 Bad Gateway</title>\n"; }},
        {"cut signature", [](Update& u) { u.published["sig"].resize(kSignature.size() - 5); }},
        {"signature without its comment", [](Update& u) { u.published["sig"].erase(0, kComment.size()); }},
        {"long signature", [](Update& u) { u.published["sig"] = kComment + std::string(4000, 'A'); }},
        {"no key on the device", [](Update& u) { u.files.public_key = u.dir / "missing"; }},
        {"damaged key on the device", [](Update& u) { u.dir.write("key", kComment + "RWT9\n"); }},
    };
    for (const auto& [name, change] : changes) {
        Update update;
        // Copied before the change, to be published again for the second run.
        const auto whole = update.published;
        change(update);
        take_log();

        EXPECT_FALSE(update.run()) << name;
        EXPECT_THAT(take_log(), Each(Not(HasSubstr("refused")))) << name;
        EXPECT_FALSE(file_exists(update.files.refused_version)) << name;
        // Taking the commands also empties the list, so the check after the second run sees that
        // run alone.
        EXPECT_THAT(update.runner.take_commands(), Not(Contains(HasSubstr("sysupgrade")))) << name;

        update.published = whole;
        // Written again in every case, because two of them take away or damage the key; the others
        // get the same key back.
        update.files.public_key = update.dir.write("key", kPublicKey);
        EXPECT_TRUE(update.run()) << name;
        EXPECT_THAT(update.runner.take_commands(), Contains("/sbin/sysupgrade -q " + update.files.image)) << name;
    }
}

// The image may be as large as the flash chip, the other files a few kilobytes; each download has its time. Five
// minutes bring an image of 8 MiB over an uplink of 512 kbit/s, with room to spare.
TEST(FirmwareUpdate, LimitsEachDownloadInSizeAndTime) {
    using Limits = std::pair<rlim_t, std::chrono::milliseconds>;
    // At 512 kbit/s, 8 MiB are 67,108,864 bits and take about 131 seconds, under half of the 300
    // allowed.
    Update update;
    std::vector<Limits> limits;
    update.runner.on("wget", [&](const Command& command) {
        // The fake runs inside the test's own process, so it sees the limit only if the code under
        // test sets it there around the call. A real tool would inherit it.
        rlimit size{};
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &size), 0);
        // A command without a time limit shows up as 0 and fails the comparison.
        limits.emplace_back(size.rlim_cur, command.time_limit.value_or(std::chrono::milliseconds(0)));
        const std::string& url = command.argv.at(3);
        EXPECT_TRUE(replace_file(command.argv.at(2), update.published.at(url.substr(url.size() - 3))));
        return std::optional<CommandResult>(CommandResult{0, "100%\n"});
    });
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);

    EXPECT_TRUE(update.run());

    using std::chrono::seconds;
    // Each size limit is one byte more than what is accepted, 16 MiB or 4096 bytes. A file that
    // reaches the limit is thereby known to be too large, while one of exactly the accepted size
    // still passes.
    EXPECT_THAT(limits, ElementsAre(Limits((16 << 20) + 1, seconds(300)), Limits(4097, seconds(10)),
                                    Limits(4097, seconds(10))));
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &after), 0);
    // The limit applies to the whole process. Left in place, it would also stop later writes that
    // have nothing to do with the download.
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
}

// A stranger on the way can swap the image alone for an endless one: the genuine digest and signature that came with
// it must not be refused with it.
TEST(FirmwareUpdate, DoesNotInstallAnImageLargerThanTheFlashButRefusesNothing) {
    Update update;
    // Matches the download of the image alone; any other wget command still goes to the handler
    // that Update set up.
    update.runner.on("wget -O " + update.files.image, [&](const Command& command) {
        // What the kernel lets the tool write before it stops it.
        EXPECT_TRUE(replace_file(command.argv.at(2), std::string((16 << 20) + 1, '\0')));
        return std::optional<CommandResult>(CommandResult{1, "Writing\n"});
    });
    take_log();

    EXPECT_FALSE(update.run());
    // The size is reported even though the tool itself failed, since the file on disk tells more
    // than the exit status.
    EXPECT_THAT(take_log(), Contains("<6> Kwatch: 0: firmware 1.0.10 not installed: image too large"));
    EXPECT_FALSE(file_exists(update.files.image));
    EXPECT_FALSE(file_exists(update.files.refused_version));
}

// The kernel stops the tool only beyond the limit that it is given, one byte above the flash's size.
TEST(FirmwareUpdate, DoesNotInstallAnImageLargerThanTheFlashThatArrivesWhole) {
    Update update;
    update.runner.on("wget -O " + update.files.image, [&](const Command& command) {
        EXPECT_TRUE(replace_file(command.argv.at(2), std::string((16 << 20) + 1, '\0')));
        return std::optional<CommandResult>(CommandResult{0, "Writing\n\rfile 100%\n"});
    });
    take_log();

    EXPECT_FALSE(update.run());
    EXPECT_THAT(take_log(), Contains("<6> Kwatch: 0: firmware 1.0.10 not installed: image too large"));
    // The run ends after the image: neither digest nor signature is fetched for a file that cannot
    // be installed.
    EXPECT_THAT(update.runner.take_commands(), ElementsAre("/usr/sbin/kelvaro --version", HasSubstr(".bin")));
    EXPECT_FALSE(file_exists(update.files.image));
    EXPECT_FALSE(file_exists(update.files.refused_version));
}

}  // namespace
}  // namespace kelvaro
