#include "config/config_file.h"

#include <gmock/gmock.h>

#include "support/temp_dir.h"

namespace kelvaro {
namespace {

class ConfigFileTest : public testing::Test {
protected:
    void load(const std::string& lines) {
        dir_.write("ini", "[configuration]\n\n" + lines);
        ASSERT_TRUE(file_.load_config());
    }

    TempDir dir_;
    ConfigFile file_{dir_ / "ini"};
};

TEST_F(ConfigFileTest, MissingKeysTakeDefaultsAndEmptyOnesDoNot) {
    load("autostart = 0x1 ;\napi_url =  ;\nauto_update = abc ;\nRAD_TIMEOUT = 1 ;\nrad_timeout = 8000 ;\n");
    const auto config = file_.hotspot_config();
    EXPECT_EQ(config->autostart, 1);
    EXPECT_EQ(config->api_url, "");
    EXPECT_EQ(config->auto_update, 0);
    EXPECT_EQ(config->rad_timeout, 8000);
    EXPECT_EQ(config->controller_port, "4446");
}

TEST_F(ConfigFileTest, AFileThatDoesNotParseKeepsTheRecord) {
    EXPECT_FALSE(file_.load_config());
    load("gw_id = first ;\n");
    dir_.write("ini", "[configuration]\ngw_id = second ;\nletters\n");
    EXPECT_FALSE(file_.load_config());
    EXPECT_EQ(file_.hotspot_config()->gw_id, "first");
}

TEST_F(ConfigFileTest, SaveWritesEveryKeyInOrder) {
    ASSERT_TRUE(file_.save({{"hotspot_srv_addr", "http://p.example/"}, {"controller_port", "1"}, {"ssl_port", "9"}}));
    const std::string text = dir_.read("ini");
    EXPECT_THAT(text, testing::StartsWith("[configuration]\n\nhotspot_srv_addr = http://p.example/ ;\n"
                                          "gw_inteface = br-lan ;\n"));
    EXPECT_THAT(text, testing::EndsWith("\ncontroller_addr =  ;\ncontroller_port = 1 ;\n\n"));
    EXPECT_EQ(split_lines(text).size(), 2 + 37 + 1U);
    EXPECT_EQ(file_.hotspot_config()->ssl_port, 463);
}

TEST_F(ConfigFileTest, AwkwardValuesReadBackWhole) {
    for (const char* secret : {"a;b", "#a", " a ", " ", "a\"b;c", "'a'", "\"a\"", "\"\"", "a\"b'c", "a\\", "a=b"}) {
        ASSERT_TRUE(file_.save({{"rad_secret", secret}})) << secret;
        EXPECT_EQ(file_.hotspot_config()->rad_secret, secret);
    }
    ASSERT_TRUE(file_.save({{"api_key", "a\nis_service = 0"}}));
    EXPECT_EQ(file_.hotspot_config()->api_key, "a");
    EXPECT_EQ(file_.hotspot_config()->is_service, 1);

    const std::string before = dir_.read("ini");
    EXPECT_FALSE(file_.save({{"rad_secret", "both \" and ' and ;"}}));
    EXPECT_FALSE(file_.save({{"rad_secret", std::string(1024, 'x')}}));
    EXPECT_EQ(dir_.read("ini"), before);
}

TEST_F(ConfigFileTest, MigrationKeepsOrderAndValuesAndLaterLinesStillWin) {
    load("rad_secret = \"a;b\" ;\nhotspot_srv_addr = http://" + std::string(settings::kFormerPortalHost) +
         "/x ;\nautostart = 1 ;\n");
    file_.migrate_portal_url();
    EXPECT_EQ(file_.hotspot_config()->hotspot_srv_addr, settings::kPortalUrl);
    const std::string migrated = "[configuration]\nrad_secret                     = \"a;b\"\n" +
                                 std::string("hotspot_srv_addr               = ") + settings::kPortalUrl +
                                 "\nautostart                      = 1\n\n\n";
    EXPECT_EQ(dir_.read("ini"), migrated);

    ASSERT_TRUE(file_.kctrl_ini_replace_line("autostart", "2"));
    ASSERT_TRUE(file_.kctrl_ini_replace_line("autostart", "0"));
    EXPECT_EQ(dir_.read("ini"), migrated + "autostart = 0 ;\n");
    EXPECT_EQ(file_.hotspot_config()->autostart, 1);
    ASSERT_TRUE(file_.load_config());
    EXPECT_EQ(file_.hotspot_config()->autostart, 0);
}

TEST_F(ConfigFileTest, ALineIsFoundByItsKeyAndNotByWordsInAnotherValue) {
    const std::string others = "api_net_plan_name = Gold autostart = y ;\nrad_secret = \"s autostart = 1\" ;\n";
    for (const std::string& autostart : {std::string("autostart = 1 ;\n"), std::string()}) {
        load(others + autostart + "gw_id = x ;\n");
        ASSERT_TRUE(file_.kctrl_ini_replace_line("autostart", "0"));
        const std::string rest =
            autostart.empty() ? "gw_id = x ;\nautostart = 0 ;\n" : "autostart = 0 ;\ngw_id = x ;\n";
        EXPECT_EQ(dir_.read("ini"), "[configuration]\n\n" + others + rest);
        ASSERT_TRUE(file_.load_config());
        EXPECT_EQ(file_.hotspot_config()->api_net_plan_name, "Gold autostart = y");
        EXPECT_EQ(file_.hotspot_config()->rad_secret, "s autostart = 1");
        EXPECT_EQ(file_.hotspot_config()->autostart, 0);
    }
}

}  // namespace
}  // namespace kelvaro
