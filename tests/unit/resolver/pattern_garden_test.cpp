#include "resolver/pattern_garden.h"

#include <gmock/gmock.h>

#include "support/fake_runner.h"

namespace kelvaro {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

constexpr Ipv4 kAddress(192, 0, 2, 7);

void no_log(int /*priority*/, const char* /*format*/, ...) {}

struct PatternGardenTest : testing::Test {
    std::vector<std::string> answer(const std::string& question, Ipv4 address = kAddress) {
        garden.on_answer(question, address);
        return runner.take_commands();
    }

    FakeRunner runner;
    PatternGarden garden{runner, no_log};
};

TEST_F(PatternGardenTest, MakesOnlyTheChainThatIsMissing) {
    runner.prints("grep PRE_WHITELIST", ":PRE_WHITELIST - [0:0]\n-A PREROUTING -j PRE_WHITELIST\n");
    garden.hook_chains();
    EXPECT_THAT(runner.take_commands(),
                ElementsAre(HasSubstr("grep PRE"), HasSubstr("grep FORW"), "iptables -w -N FORW_WHITELIST",
                            "iptables -w -I FORWARD -j FORW_WHITELIST"));
}

TEST_F(PatternGardenTest, OpensTheListsAddressesAtOnce) {
    garden.load_whitelist_patterns("#GROUP\nshop.test\n\n#########\n #192.0.2.1\n192.0. 2.010\t\n192.0.2.256\n");
    EXPECT_THAT(runner.take_commands(), ElementsAre("iptables -w -t nat -I PRE_WHITELIST 1 -m conntrack --ctstate "
                                                    "NEW,ESTABLISHED,RELATED,INVALID -d 192.0.2.10 -j ACCEPT",
                                                    "iptables -w -I FORW_WHITELIST -s 192.0.2.10 -j ACCEPT",
                                                    "iptables -w -I FORW_WHITELIST -d 192.0.2.10 -j ACCEPT"));
}

TEST_F(PatternGardenTest, MatchesNamesAsTheShellDoes) {
    garden.load_whitelist_patterns("*.shop.test\nbank.test\ndos.test\r\n");
    const std::pair<std::string, bool> cases[] = {
        {"www.shop.test", true}, {"a.b.shop.test", true},
        {"bank.test", true},     {"ocsp.digicert.com", true},
        {"shop.test", false},    {"www.SHOP.test", false},
        {".a.shop.test", false}, {"www.bank.test", false},
        {"dos.test", false},     {std::string(245, 'a') + ".shop.test", false},
    };
    std::uint8_t host = 0;
    for (const auto& [name, opens] : cases) {
        EXPECT_THAT(answer(name, Ipv4(192, 0, 2, ++host)), SizeIs(opens ? 3 : 0)) << name;
    }
}

TEST_F(PatternGardenTest, OpensAnAddressOnceUnderTheFirstPatternAndRetriesAFailure) {
    garden.load_whitelist_patterns("*.shop.test\nwww.shop.test\n");
    runner.fails("FORW_WHITELIST -s");
    EXPECT_THAT(answer("www.shop.test"), SizeIs(3));

    runner.prints("FORW_WHITELIST -s", "");
    EXPECT_THAT(
        answer("www.shop.test"),
        ElementsAre(HasSubstr("-d 192.0.2.7 -j ACCEPT -m comment --comment www.shop.test, wildcard = *.shop.test"),
                    HasSubstr("-s 192.0.2.7 -j ACCEPT -m comment --comment "
                              "domain: www.shop.test ; wildcard: *.shop.test"),
                    "iptables -w -I FORW_WHITELIST -d 192.0.2.7 -j ACCEPT"));
    EXPECT_THAT(answer("www.shop.test"), IsEmpty());
    EXPECT_THAT(answer("cart.shop.test"), IsEmpty());
}

TEST_F(PatternGardenTest, AHostileNameStaysInsideTheComment) {
    garden.load_whitelist_patterns("*.shop.test\n");
    Argv last;
    runner.on("PRE_WHITELIST", [&](const Command& command) {
        last = command.argv;
        return CommandResult{};
    });
    answer("\" -F %s $(reboot).shop.test");
    EXPECT_THAT(last, Contains("\" -F %s $(reboot).shop.test, wildcard = *.shop.test"));
}

}  // namespace
}  // namespace kelvaro
