#include "common/text.h"

#include <gmock/gmock.h>

#include "common/address.h"
#include "common/bytes.h"
#include "common/crypto.h"
#include "common/encoding.h"
#include "common/log.h"
#include "common/md5.h"
#include "common/version.h"
#include "support/captured_log.h"

namespace kelvaro {
namespace {

using testing::ElementsAre;

TEST(Log, CutsLongTextsAndNamesTheError) {
    take_log();
    KELVARO_INFO("%s", std::string(300, 'x').c_str());
    log_msg(LOG_ERR, "radius", 7, ENOENT, "%s", "100%s");
    EXPECT_THAT(take_log(), ElementsAre("<6> KelvaroInf: 0: " + std::string(255, 'x'),
                                        "<3> radius: 7: 2 (No such file or directory) 100%s"));
}

TEST(Text, SetLineReplacesEveryMatchOrAppends) {
    const auto holds_key = [](std::string_view line) { return contains(line, "server="); };
    EXPECT_EQ(set_line("a\n#server=1\nserver=2\n", holds_key, "server=3\n", "head\n"), "a\nserver=3\nserver=3\n");
    EXPECT_EQ(set_line("no line feed", holds_key, "server=3\n", "head\n"), "no line feed\nhead\nserver=3\n");
    // What the text holds elsewhere does not count as a line found.
    const auto opens_with_key = [](std::string_view line) { return starts_with(line, "server="); };
    EXPECT_EQ(set_line("rev-server=1\n", opens_with_key, "server=3\n", "head\n"), "rev-server=1\nhead\nserver=3\n");
}

TEST(Text, LeadingIntHoldsHugeNumbers) {
    EXPECT_EQ(leading_int(" -12kbit"), -12);
    EXPECT_EQ(leading_int("kbit"), 0);
    EXPECT_EQ(leading_int("99999999999999999999999"), INT32_MAX);
}

TEST(Encoding, OutsideTextCannotBreakOut) {
    EXPECT_EQ(html_escape("<a b=\"c\">&'"), "&lt;a b=&quot;c&quot;&gt;&amp;&#39;");
    EXPECT_EQ(percent_encode("a b&c=\xff~"), "a%20b%26c%3D%FF~");
    EXPECT_EQ(percent_encode("a:/;", ";", HexCase::lower), "a%3a%2f;");
    EXPECT_EQ(json_string("\"\\\n caf\xc3\xa9"), "\"\\\"\\\\\\u000a caf\xc3\xa9\"");
    // A cut sequence, an overlong one and a surrogate.
    EXPECT_EQ(json_string("\xc3"), R"("\ufffd")");
    EXPECT_EQ(json_string("\xe0\x80\xa2"), R"("\ufffd\ufffd\ufffd")");
    EXPECT_EQ(json_string("\xed\xa0\x80"), R"("\ufffd\ufffd\ufffd")");
}

TEST(Address, Ipv4IsFourDecimalNumbers) {
    EXPECT_EQ(Ipv4::parse("10.200.0.010"), Ipv4(10, 200, 0, 10));
    EXPECT_EQ(Ipv4::parse("255..1.2.3")->text(), "255.1.2.3");
    for (const char* text : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.4a", "1.2.3.-4", " 1.2.3.4"}) {
        EXPECT_FALSE(is_valid_ipv4(text)) << text;
    }
}

TEST(Address, MacReadsEveryFormAndPrintsTwo) {
    for (const char* text : {"a0b1c2d3e4f5", "A0-B1-C2-D3-E4-F5", "a0:b1:c2:d3:e4:f5"}) {
        const auto mac = Mac::parse(text);
        ASSERT_TRUE(mac) << text;
        EXPECT_EQ(mac->dashed(), "A0-B1-C2-D3-E4-F5");
        EXPECT_EQ(mac->colons(), "a0:b1:c2:d3:e4:f5");
    }
    for (const char* text : {"", "a0:b1:c2:d3:e4", ":a0:b1:c2:d3:e4f5", "g0:b1:c2:d3:e4:f5", "a0:b1c2d3e4f5"}) {
        EXPECT_FALSE(Mac::parse(text)) << text;
    }
}

TEST(Address, UrlGivesHostAndPort) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://a.example:8080/x", "a.example 8080"},
        {"http://a.example/x:1", "a.example 80"},
        {"https://a.example", "a.example 443"},
        {"ftp://a.example/", "none"},
        {"http://a.example:x/", "none"},
    };
    for (const auto& [url, expected] : cases) {
        const auto parsed = url_parse_host_port(url);
        EXPECT_EQ(parsed ? parsed->host + ' ' + std::to_string(parsed->port) : "none", expected);
    }
}

TEST(Bytes, ReaderStopsAtTheEnd) {
    std::string bytes;
    append_integer<ByteOrder::big>(bytes, std::uint16_t{0x80f1});
    append_integer<ByteOrder::little>(bytes, std::uint16_t{0x80f1});
    EXPECT_EQ(to_hex(bytes), "80f1f180");

    ByteReader<ByteOrder::little> reader(bytes);
    EXPECT_EQ(reader.integer<std::uint32_t>(3), 0xf1f180U);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.integer<std::uint16_t>(), 0);
    EXPECT_FALSE(reader.ok());
}

TEST(Crypto, DigestsAndRandomTexts) {
    EXPECT_EQ(to_hex(md5({"a", "", "bc"})), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_FALSE(constant_time_equals("secret", "secre"));
    EXPECT_THAT(gen_uuid_global(), testing::MatchesRegex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}"));
    EXPECT_THAT(gen_random_digits(16), testing::MatchesRegex("[0-9]{16}"));
    EXPECT_NE(gen_random_digits(16), gen_random_digits(16));
}

// RFC 1321's own suite, and the lengths at which the padding needs a block of its own.
TEST(Md5, GivesTheStandardDigestsHoweverTheMessageIsCut) {
    const std::string digits = "1234567890";
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {digits + digits + digits + digits + digits + digits + digits + digits, "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
    };
    for (const auto& [message, expected] : cases) {
        SCOPED_TRACE(message.size());
        const std::string_view whole = message;
        for (std::size_t cut = 0; cut <= message.size(); ++cut) {
            const Md5::Digest digest = Md5().update(whole.substr(0, cut)).update(whole.substr(cut)).digest();
            ASSERT_EQ(to_hex({digest.data(), digest.size()}), expected) << "cut at " << cut;
        }
    }
}

TEST(Version, ComparesByComponent) {
    EXPECT_EQ(version_compare("1.0", "1.0.0"), 0);
    EXPECT_EQ(version_compare("1.0.10", "1.0.9"), 1);
    EXPECT_EQ(version_compare("1.0.22", "1.0.22.1"), -1);
    EXPECT_TRUE(is_version_text("1.0.23"));
    for (const char* text : {"", "1..2", "1.2.", "2/../x", "<html>"}) EXPECT_FALSE(is_version_text(text)) << text;
}

}  // namespace
}  // namespace kelvaro
