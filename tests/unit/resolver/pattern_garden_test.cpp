#include "resolver/pattern_garden.h"

#include <gmock/gmock.h>

#include "common/text.h"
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
    PatternGardenTest() {
        runner.on("iptables-restore", [this](const Command& command) {
            batches.push_back(command.input);
            return std::optional<CommandResult>(CommandResult{});
        });
    }

    std::vector<std::string> answer(const std::string& question, std::vector<Ipv4> addresses = {kAddress}) {
        for (const Ipv4 address : addresses) garden.on_answer(question, address);
        garden.on_answered();
        return runner.take_commands();
    }

    // How many addresses the batches since the last call opened.
    std::size_t opened() {
        std::size_t count = 0;
        for (const auto& batch : std::exchange(batches, {})) {
            for (const auto line : split_lines(batch)) count += starts_with(line, "-I FORW_WHITELIST -d ") ? 1 : 0;
        }
        return count;
    }

    FakeRunner runner;
    PatternGarden garden{runner, no_log};
    std::vector<std::string> batches;
};

std::vector<Ipv4> addresses(std::uint8_t count, std::uint8_t third = 2) {
    std::vector<Ipv4> all;
    for (std::uint8_t host = 1; host <= count; ++host) all.emplace_back(198, 51, third, host);
    return all;
}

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
        EXPECT_THAT(answer(name, {Ipv4(192, 0, 2, ++host)}), SizeIs(opens ? 1 : 0)) << name;
    }
}

// The ending must be one under which names are registered, or whoever registers "www.shop.evil.test" opens anything.
TEST_F(PatternGardenTest, OpensANameUnderAnyPublicSuffixAndUnderNothingElse) {
    garden.load_whitelist_patterns("www.shop.*\n*.bank.*\n");
    const std::pair<std::string, bool> cases[] = {
        {"www.shop.de", true},           {"www.shop.co.uk", true},
        {"www.shop.com", true},          {"online.bank.com.au", true},
        {"www.shop.evil.de", false},     {"www.shop.co.uk.evil.com", false},
        {"www.shop.com.evil.de", false}, {"www.shop.example", false},
        {"www.shop.github.io", false},   {"www.shop", false},
        {"www.shop.DE", false},          {"bank.com", false},
        {".online.bank.de", false},      {"online.bank.evil.de", false},
    };
    std::uint8_t host = 0;
    for (const auto& [name, opens] : cases) {
        EXPECT_THAT(answer(name, {Ipv4(192, 0, 2, ++host)}), SizeIs(opens ? 1 : 0)) << name;
    }
}

TEST_F(PatternGardenTest, OpensAnAddressOnceUnderTheFirstPatternAndRetriesAFailure) {
    garden.load_whitelist_patterns("*.shop.test\nwww.shop.test\n");
    runner.fails("iptables-restore");
    EXPECT_THAT(answer("www.shop.test"), ElementsAre("iptables-restore --wait --noflush"));

    runner.on("iptables-restore", [&](const Command& command) {
        batches.push_back(command.input);
        return std::optional<CommandResult>(CommandResult{});
    });
    EXPECT_THAT(answer("www.shop.test", {kAddress, Ipv4(192, 0, 2, 8), kAddress}), SizeIs(1));
    EXPECT_THAT(batches,
                ElementsAre("*nat\n"
                            "-I PRE_WHITELIST 1 -m conntrack --ctstate NEW,ESTABLISHED,RELATED,INVALID "
                            "-d 192.0.2.7 -j ACCEPT -m comment --comment \"www.shop.test, wildcard = *.shop.test\"\n"
                            "-I PRE_WHITELIST 1 -m conntrack --ctstate NEW,ESTABLISHED,RELATED,INVALID "
                            "-d 192.0.2.8 -j ACCEPT -m comment --comment \"www.shop.test, wildcard = *.shop.test\"\n"
                            "COMMIT\n"
                            "*filter\n"
                            "-I FORW_WHITELIST -s 192.0.2.7 -j ACCEPT -m comment --comment "
                            "\"domain: www.shop.test ; wildcard: *.shop.test\"\n"
                            "-I FORW_WHITELIST -d 192.0.2.7 -j ACCEPT\n"
                            "-I FORW_WHITELIST -s 192.0.2.8 -j ACCEPT -m comment --comment "
                            "\"domain: www.shop.test ; wildcard: *.shop.test\"\n"
                            "-I FORW_WHITELIST -d 192.0.2.8 -j ACCEPT\n"
                            "COMMIT\n"));
    EXPECT_THAT(answer("www.shop.test"), IsEmpty());
    EXPECT_THAT(answer("cart.shop.test"), IsEmpty());
}

TEST_F(PatternGardenTest, AHostileNameStaysInsideTheComment) {
    garden.load_whitelist_patterns("*.shop.test\n");
    answer("\\\" -F %s $(reboot).shop.test");
    EXPECT_THAT(batches,
                ElementsAre(HasSubstr("--comment \"\\\\\\\" -F %s $(reboot).shop.test, wildcard = *.shop.test\"\n")));
    EXPECT_THAT(answer("a\n-F FORW_WHITELIST\n.shop.test"), IsEmpty());
}

TEST_F(PatternGardenTest, BoundsWhatAnAnswerAndAPatternOpen) {
    garden.load_whitelist_patterns("*.shop.test\nbank.test\n");
    EXPECT_THAT(answer("a.shop.test", addresses(60)), SizeIs(1));
    EXPECT_EQ(opened(), PatternGarden::kMostPerAnswer);
    for (std::uint8_t third = 3; third < 10; ++third) answer("b.shop.test", addresses(60, third));
    EXPECT_EQ(opened(), PatternGarden::kMostPerPattern - PatternGarden::kMostPerAnswer);
    EXPECT_THAT(answer("c.shop.test", addresses(1, 200)), IsEmpty());
    EXPECT_THAT(answer("bank.test", addresses(1, 200)), SizeIs(1));
}

TEST_F(PatternGardenTest, AChildAsksTheKernelWhatIsOpenAlready) {
    garden.load_whitelist_patterns("*.shop.test\n");
    std::string listing = "-N FORW_WHITELIST\n-A FORW_WHITELIST -d 192.0.2.7/32 -j ACCEPT\n";
    runner.on("-S FORW_WHITELIST", [&](const Command&) { return std::optional<CommandResult>({0, listing}); });
    garden.on_answer("www.shop.test", kAddress);
    garden.on_answered_in_child();
    EXPECT_THAT(runner.take_commands(), ElementsAre("iptables -w -S FORW_WHITELIST"));

    for (std::size_t n = 0; n < PatternGarden::kMostPerPattern - 1; ++n) {
        listing +=
            "-A FORW_WHITELIST -s 192.0.3.1/32 -m comment --comment \"domain: x.shop.test ; wildcard: "
            "*.shop.test\" -j ACCEPT\n";
    }
    for (const Ipv4 address : addresses(3)) garden.on_answer("www.shop.test", address);
    garden.on_answered_in_child();
    EXPECT_EQ(opened(), 1U);
}

}  // namespace
}  // namespace kelvaro
