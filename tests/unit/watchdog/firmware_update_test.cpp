#include "watchdog/firmware_update.h"

#include <gmock/gmock.h>

#include <map>

#include "support/captured_log.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Made with signify.
const std::string kComment = "untrusted comment: test\n";
const std::string kImage = "firmware 1.0.23\n";
const std::string kDigest = "9815d1f36fe0bb7b74868fc3b6f50747";
const std::string kPublicKey = kComment + "RWQkpYjZI9QYOAjzHtETstEP/DiPiRu6kub4TC52IxXnGCzDVo+lopUc\n";
const std::string kSignature =
    kComment + "RWQkpYjZI9QYONsEnzhETV6lz2lkE+Rhmo42Z6Hy74Hy7eLxJeQ1rV8X62gzNh68Duby/ceonr+rrg4kYbpt4o7O1wPA9yFIhQI=\n";
const std::string kForeignSignature =
    kComment + "RWSF7tR8XIWqNMmKbsjslVkPAI2nLb+fIRk3mejbHOsxBhgoMMABJXrNjaoB1XaOvRExeIz5P7gSSJqO7AMRiy7TgU1+2etB9gI=\n";
const std::string kSignatureOfOtherImage =
    kComment + "RWQkpYjZI9QYOGvMS2nGc7VTZM7T0NVmmHdkIKj1bahD7JHIDItOdIOjqL3Qw/RV+6+494OrtQnc5VugbG1ZQRD/rZAfotgdRA4=\n";

// A device at 1.0.9, with 1.0.10 published and signed.
struct Update {
    Update() {
        runner.prints("--version", "1.0.9\n");
        runner.on("wget", [this](const Command& command) {
            const std::string& url = command.argv.at(3);
            const auto file = published.find(url.substr(url.size() - 3));
            if (file == published.end()) return CommandResult{8, "HTTP error 404\n"};
            EXPECT_TRUE(replace_file(command.argv.at(2), file->second));
            return CommandResult{0, "Writing\n\rfile  50%\rfile 100%\n"};
        });
    }

    bool run() { return check_firmware_update(runner, files); }

    TempDir dir;
    UpdateFiles files{dir.write("latest", "1.0.10"),
                      dir.write("template", "http://updates/%s/a%20%n-%s.%s\n"),
                      dir.write("key", kPublicKey),
                      dir.write("board", "tplink,eap245,v3\n"),
                      dir / "img",
                      dir / "md5",
                      dir / "sig"};
    std::map<std::string, std::string> published{{"bin", kImage}, {"md5", kDigest + "\n"}, {"sig", kSignature}};
    FakeRunner runner;
};

using Change = std::pair<const char*, void (*)(Update&)>;

TEST(FirmwareUpdate, FlashesANewerSignedImage) {
    Update update;
    const auto download = [&](const char* file, const char* extension) {
        return "wget -O " + update.dir / file + " http://updates/1.0.10/a%20%n-tplink_eap245,v3." + extension;
    };
    take_log();

    EXPECT_TRUE(update.run());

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
    EXPECT_THAT(update.runner.take_commands(), Contains(HasSubstr("-unknow.bin")));
}

TEST(FirmwareUpdate, StartsNoDownloadWithoutANewerVersionAndAUrl) {
    const Change changes[] = {
        {"no version file", [](Update& u) { u.files.latest_version = u.dir / "missing"; }},
        {"same version", [](Update& u) { u.dir.write("latest", "1.0.9.0"); }},
        {"older version", [](Update& u) { u.dir.write("latest", "0.99.99"); }},
        {"path in the version", [](Update& u) { u.dir.write("latest", "2/../../old"); }},
        {"error page as the version", [](Update& u) { u.dir.write("latest", "404 Not Found"); }},
        {"daemon does not tell", [](Update& u) { u.runner.prints("--version", ""); }},
        {"two places in the template", [](Update& u) { u.dir.write("template", "http://updates/%s.%s"); }},
        {"four places in the template", [](Update& u) { u.dir.write("template", "http://%s/%s/%s.%s"); }},
    };
    for (const auto& [name, change] : changes) {
        Update update;
        change(update);
        update.run();
        EXPECT_THAT(update.runner.take_commands(), Each("/usr/sbin/kelvaro --version")) << name;
    }
}

TEST(FirmwareUpdate, FlashesNothingThatFailsACheck) {
    const Change changes[] = {
        {"no image", [](Update& u) { u.published.erase("bin"); }},
        {"empty image", [](Update& u) { u.published["bin"] = ""; }},
        {"digest with a file name", [](Update& u) { u.published["md5"] = kDigest + "  firmware.bin\n"; }},
        {"digest in upper case", [](Update& u) { u.published["md5"] = str_toupper(kDigest); }},
        {"foreign signature", [](Update& u) { u.published["sig"] = kForeignSignature; }},
        {"signature of another image", [](Update& u) { u.published["sig"] = kSignatureOfOtherImage; }},
        {"cut signature", [](Update& u) { u.published["sig"].resize(kSignature.size() - 5); }},
        {"long signature", [](Update& u) { u.published["sig"] = kComment + std::string(4000, 'A'); }},
        {"signature left from an earlier try",
         [](Update& u) {
             u.dir.write("sig", kSignature);
             u.published.erase("sig");
         }},
        {"no key on the device", [](Update& u) { u.files.public_key = u.dir / "missing"; }},
    };
    for (const auto& [name, change] : changes) {
        Update update;
        change(update);
        EXPECT_FALSE(update.run()) << name;
        EXPECT_THAT(update.runner.take_commands(), Not(Contains(HasSubstr("sysupgrade")))) << name;
    }
}

}  // namespace
}  // namespace kelvaro
