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

    // Forgets the commands of the load.
    void load(std::string_view list) {
        garden.load_whitelist_patterns(list);
        runner.take_commands();
    }

    std::vector<std::string> answer(const std::string& question, std::vector<Ipv4> addresses = {kAddress}) {
        for (const Ipv4 address : addresses) garden.on_answer(question, address);
        garden.on_answered();
        return runner.take_commands();
    }

    // How many addresses the batches opened.
    std::size_t opened() {
        std::size_t count = 0;
        for (const auto& batch : batches) {
            for (const auto line : split_lines(batch)) count += starts_with(line, "-I FORW_WHITELIST -d ") ? 1 : 0;
        }
        return count;
    }

    // The addresses whose rules the batches took out, in their order.
    std::vector<std::string> closed_addresses() {
        std::vector<std::string> found;
        for (const auto& batch : batches) {
            for (const auto line : split_lines(batch)) {
                if (starts_with(line, "-D FORW_WHITELIST -d ")) found.emplace_back(str_tokenize(line, " ")[3]);
            }
        }
        return found;
    }

    std::size_t closed() { return closed_addresses().size(); }

    FakeRunner runner;
    PatternGarden garden{runner, no_log};
    std::vector<std::string> batches;
};

std::vector<Ipv4> addresses(std::uint8_t count, std::uint8_t third = 2) {
    std::vector<Ipv4> all;
    for (std::uint8_t host = 1; host <= count; ++host) all.emplace_back(198, 51, third, host);
    return all;
}

TEST_F(PatternGardenTest, MakesOnlyTheChainOrTheJumpThatIsMissing) {
    runner.fails("-S FORW_WHITELIST");
    runner.fails("-C FORWARD");
    garden.hook_chains();
    EXPECT_THAT(runner.take_commands(),
                ElementsAre("iptables -w -t nat -S PRE_WHITELIST", "iptables -w -t nat -C PREROUTING -j PRE_WHITELIST",
                            "iptables -w -t filter -S FORW_WHITELIST", "iptables -w -t filter -N FORW_WHITELIST",
                            "iptables -w -t filter -C FORWARD -j FORW_WHITELIST",
                            "iptables -w -t filter -I FORWARD -j FORW_WHITELIST"));

    // A rule that merely names the chain is no jump to it.
    runner.fails("-C PREROUTING");
    garden.hook_chains();
    EXPECT_THAT(runner.take_commands(), Contains("iptables -w -t nat -I PREROUTING -j PRE_WHITELIST"));
}

TEST_F(PatternGardenTest, OpensTheListsAddressesAtOnce) {
    load("#GROUP\nshop.test\n\n#########\n #192.0.2.1\n192.0. 2.010\t\n192.0.2.256\n");
    EXPECT_THAT(batches, ElementsAre("*nat\n"
                                     "-I PRE_WHITELIST 1 -m conntrack --ctstate NEW,ESTABLISHED,RELATED,INVALID "
                                     "-d 192.0.2.10 -j ACCEPT\n"
                                     "COMMIT\n"
                                     "*filter\n"
                                     "-I FORW_WHITELIST -s 192.0.2.10 -j ACCEPT\n"
                                     "-I FORW_WHITELIST -d 192.0.2.10 -j ACCEPT\n"
                                     "COMMIT\n"));
}

TEST_F(PatternGardenTest, MatchesNamesAsTheShellDoes) {
    load("*.shop.test\nbank.test\ndos.test\r\n");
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
    load("www.shop.*\n*.bank.*\n");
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
    load("*.shop.test\nwww.shop.test\n");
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
                            "-I FORW_WHITELIST -d 192.0.2.7 -j ACCEPT -m comment --comment "
                            "\"domain: www.shop.test ; wildcard: *.shop.test\"\n"
                            "-I FORW_WHITELIST -s 192.0.2.8 -j ACCEPT -m comment --comment "
                            "\"domain: www.shop.test ; wildcard: *.shop.test\"\n"
                            "-I FORW_WHITELIST -d 192.0.2.8 -j ACCEPT -m comment --comment "
                            "\"domain: www.shop.test ; wildcard: *.shop.test\"\n"
                            "COMMIT\n"));
    EXPECT_THAT(answer("www.shop.test"), IsEmpty());
    EXPECT_THAT(answer("cart.shop.test"), IsEmpty());
}

TEST_F(PatternGardenTest, AHostileNameStaysInsideTheComment) {
    load("*.shop.test\n");
    answer("\\\" -F %s $(reboot).shop.test");
    EXPECT_THAT(batches,
                ElementsAre(HasSubstr("--comment \"\\\\\\\" -F %s $(reboot).shop.test, wildcard = *.shop.test\"\n")));
    EXPECT_THAT(answer("a\n-F FORW_WHITELIST\n.shop.test"), IsEmpty());
}

TEST_F(PatternGardenTest, BoundsWhatAnAnswerAndAPatternOpen) {
    load("*.shop.test\nbank.test\n");
    EXPECT_THAT(answer("a.shop.test", addresses(60)), SizeIs(1));
    EXPECT_EQ(opened(), PatternGarden::kMostPerAnswer);
    for (std::uint8_t third = 3; third < 10; ++third) answer("b.shop.test", addresses(60, third));
    EXPECT_EQ(opened(), 8 * PatternGarden::kMostPerAnswer);
    EXPECT_EQ(closed(), 8 * PatternGarden::kMostPerAnswer - PatternGarden::kMostPerPattern);
    EXPECT_THAT(answer("bank.test", addresses(1, 200)), SizeIs(1));
}

// A name served from a large pool gets an address now and then that it has not had before; the newest must open.
TEST_F(PatternGardenTest, APatternThatHoldsItsMostClosesTheAddressGivenLongestAgo) {
    load("*.shop.test\n");
    const auto pool = addresses(200);
    for (std::size_t n = 0; n < PatternGarden::kMostPerPattern; ++n) answer("www.shop.test", {pool[n]});
    answer("cdn.shop.test", {pool[0]});  // given again, so the newest
    batches.clear();

    for (std::size_t n = PatternGarden::kMostPerPattern; n < pool.size(); ++n) {
        answer("www.shop.test", {pool[n]});
        EXPECT_EQ(opened(), n + 1 - PatternGarden::kMostPerPattern) << n;
    }
    const auto closed = closed_addresses();
    ASSERT_EQ(closed.size(), pool.size() - PatternGarden::kMostPerPattern);
    EXPECT_EQ(closed[0], "198.51.2.2");
    EXPECT_EQ(closed[PatternGarden::kMostPerPattern - 1], "198.51.2.1");
}

// A rule that somebody else has taken out must not keep the others of its batch.
TEST_F(PatternGardenTest, ClosesTheRestWhenOneOfTheOldestIsGoneAlready) {
    load("*.shop.test\n");
    answer("a.shop.test", addresses(16));
    answer("b.shop.test", addresses(16, 3));
    answer("c.shop.test", addresses(16, 4));
    answer("d.shop.test", addresses(16, 5));
    batches.clear();
    runner.on("iptables-restore", [&](const Command& command) {
        batches.push_back(command.input);
        const bool several = contains(command.input, "198.51.2.1 ") && contains(command.input, "198.51.2.2 ");
        return std::optional<CommandResult>(CommandResult{several && contains(command.input, "-D ") ? 1 : 0, ""});
    });
    answer("e.shop.test", addresses(2, 6));
    EXPECT_THAT(closed_addresses(), ElementsAre("198.51.2.1", "198.51.2.2", "198.51.2.1", "198.51.2.2"));
    EXPECT_EQ(opened(), 2U);
}

// Each start of the server would else open a bound's worth more for a busy name, and never close it.
TEST_F(PatternGardenTest, TakesOverWhatAnEarlierStartOpenedAsTheOldest) {
    std::string listing = "-N FORW_WHITELIST\n";
    for (int host = 70; host >= 1; --host) {  // the newest first, as inserting each at the top leaves them
        for (const char* way : {"-s", "-d"}) {
            listing += str_format(
                "-A FORW_WHITELIST %s 198.51.9.%d/32 -m comment --comment \"domain: old.shop.test ; wildcard: "
                "*.shop.test\" -j ACCEPT\n",
                way, host);
        }
    }
    // Of a start whose rule toward the address had no comment, and of another pattern.
    listing +=
        "-A FORW_WHITELIST -s 198.51.8.1/32 -m comment --comment \"domain: x.shop.test ; wildcard: *.shop.test\" "
        "-j ACCEPT\n"
        "-A FORW_WHITELIST -d 198.51.8.1/32 -j ACCEPT\n"
        "-A FORW_WHITELIST -s 198.51.8.2/32 -m comment --comment \"domain: bank.test ; wildcard: bank.test\" "
        "-j ACCEPT\n"
        "-A FORW_WHITELIST -d 198.51.8.2/32 -m comment --comment \"domain: bank.test ; wildcard: bank.test\" "
        "-j ACCEPT\n";
    runner.on("-S FORW_WHITELIST", [&](const Command&) { return std::optional<CommandResult>({0, listing}); });
    load("*.shop.test\n");
    EXPECT_THAT(closed_addresses(),
                ElementsAre("198.51.9.1", "198.51.9.2", "198.51.9.3", "198.51.9.4", "198.51.9.5", "198.51.9.6"));
    EXPECT_THAT(batches, Contains(HasSubstr("\"domain: old.shop.test ; wildcard: *.shop.test\"")));
    batches.clear();

    answer("new.shop.test", {kAddress});
    EXPECT_THAT(closed_addresses(), ElementsAre("198.51.9.7"));
    EXPECT_EQ(opened(), 1U);
}

TEST_F(PatternGardenTest, AChildAsksTheKernelWhatIsOpenAlready) {
    load("*.shop.test\n");
    // The daemon's rule, and one that the server itself wrote for the pattern.
    std::string listing =
        "-N FORW_WHITELIST\n-A FORW_WHITELIST -d 192.0.2.7/32 -j ACCEPT\n"
        "-A FORW_WHITELIST -d 192.0.2.8/32 -m comment --comment \"domain: y.shop.test ; wildcard: *.shop.test\" "
        "-j ACCEPT\n";
    runner.on("-S FORW_WHITELIST", [&](const Command&) { return std::optional<CommandResult>({0, listing}); });
    garden.on_answer("www.shop.test", kAddress);
    garden.on_answer("www.shop.test", Ipv4(192, 0, 2, 8));
    garden.on_answered_in_child();
    EXPECT_THAT(runner.take_commands(), ElementsAre("iptables -w -S FORW_WHITELIST"));

    for (std::size_t n = 0; n < PatternGarden::kMostPerPattern - 1; ++n) {
        for (const char* way : {"-s", "-d"}) {
            listing += str_format(
                "-A FORW_WHITELIST %s 192.0.3.%zu/32 -m comment --comment \"domain: x.shop.test ; wildcard: "
                "*.shop.test\" -j ACCEPT\n",
                way, n);
        }
    }
    for (const Ipv4 address : addresses(3)) garden.on_answer("www.shop.test", address);
    garden.on_answered_in_child();
    EXPECT_EQ(opened(), 1U);
}

}  // namespace
}  // namespace kelvaro
