#include "common/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "common/uci.h"
#include "common/unique_fd.h"
#include "support/captured_log.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

using testing::ElementsAre;
using testing::EndsWith;

TEST(SystemRunner, PassesInputOutputAndStatus) {
    SystemRunner runner;
    const auto result = runner.run({shell("cat; echo error >&2; exit 3"), Output::capture_with_errors, "input\n"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 3);
    EXPECT_EQ(result->output, "input\nerror\n");
    EXPECT_EQ(runner.first_line_of({"echo", "$HOME; a b\nsecond"}, 9), "$HOME; a ");
}

TEST(SystemRunner, ReportsAMissingAndAKilledProgram) {
    SystemRunner runner;
    take_log();
    EXPECT_FALSE(runner.run({{"kelvaro-no-such-program"}}));
    EXPECT_FALSE(runner.run({{"/"}}));
    EXPECT_THAT(take_log(), ElementsAre(EndsWith(": No such file or directory"), EndsWith(": Permission denied")));
    EXPECT_EQ(runner.run({shell("kill -9 $$")})->status, 1);
    EXPECT_THAT(take_log(), ElementsAre(EndsWith(": Child may have been killed.")));
}

TEST(SystemRunner, AProgramInheritsNoDescriptorThatALibraryLeftOpen) {
    const UniqueFd stray(::fcntl(STDERR_FILENO, F_DUPFD, 100));
    EXPECT_TRUE(SystemRunner().succeeds({"test", "!", "-e", "/proc/self/fd/" + std::to_string(stray.get())}));
}

// A child that lists what it has open: 0 to 2, and its listing's own directory, at the lowest number free. Its input
// comes through a pipe, so that the child opens nothing before its program starts.
const Command kListDescriptors{{"ls", "/proc/self/fd"}, Output::capture, "input"};
constexpr const char* kOnlyStandard = "0\n1\n2\n3\n";

TEST(SystemRunner, AProgramInheritsNoDescriptorThatAnotherThreadOpens) {
    std::atomic<bool> done{false};
    std::thread library([&] {
        // A growing set, so that each new one takes a number that was free a moment ago.
        std::vector<UniqueFd> strays;
        while (!done) {
            strays.emplace_back(::open("/dev/null", O_RDONLY));
            if (strays.size() == 64) strays.clear();
        }
    });
    SystemRunner runner;
    std::set<std::string> listings;
    for (int child = 0; child < 100; ++child) {
        listings.insert(runner.run(kListDescriptors).value_or(CommandResult{}).output);
    }
    done = true;
    library.join();
    EXPECT_THAT(listings, ElementsAre(kOnlyStandard));
}

TEST(SystemRunner, AProgramInheritsNoDescriptorWhenTheyRunOut) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit before = limit;
    limit.rlim_cur = 64;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<UniqueFd> strays;
    for (UniqueFd stray; (stray = UniqueFd(::open("/dev/null", O_RDONLY)));) strays.push_back(std::move(stray));

    // With one number to spare less than we need the pipes fail; with none left over the child cannot open its list.
    SystemRunner runner;
    std::set<std::string> listings;
    for (int spare = 1; spare <= 8; ++spare) {
        strays.pop_back();
        if (const auto result = runner.run(kListDescriptors)) listings.insert(result->output);
    }
    strays.clear();
    ::setrlimit(RLIMIT_NOFILE, &before);
    take_log();
    EXPECT_THAT(listings, ElementsAre(kOnlyStandard));
}

TEST(SystemRunner, EndlessOutputIsCutOff) {
    SystemRunner runner;
    EXPECT_EQ(runner.run({{"yes"}, Output::capture, "", 4})->output, "y\ny\n");
}

// Neither a program that never ends nor one that never stops talking holds its caller past the limit.
TEST(SystemRunner, KillsAProgramAtItsTimeLimit) {
    SystemRunner runner;
    take_log();
    for (const Output output : {Output::capture, Output::discard}) {
        Command command{shell("echo started; exec sleep 600"), output};
        command.time_limit = std::chrono::milliseconds(200);
        const auto start = std::chrono::steady_clock::now();
        const auto result = runner.run(command);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 1);
        EXPECT_EQ(result->output, output == Output::capture ? "started\n" : "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
    Command trickle{shell("while echo .; do sleep 0.05; done"), Output::capture};
    trickle.time_limit = std::chrono::milliseconds(300);
    EXPECT_EQ(runner.run(trickle)->status, 1);
    EXPECT_THAT(take_log(), ElementsAre(EndsWith(": /bin/sh was killed at its time limit of 200 ms."),
                                        EndsWith(": /bin/sh was killed at its time limit of 200 ms."),
                                        EndsWith(": /bin/sh was killed at its time limit of 300 ms.")));

    Command quick{{"echo", "done"}, Output::capture};
    quick.time_limit = std::chrono::seconds(60);
    EXPECT_EQ(runner.run(quick)->output, "done\n");
    EXPECT_EQ(runner.run(quick)->status, 0);
}

// Sets the search path for as long as it lives; without a value, there is none.
class SearchPath {
public:
    explicit SearchPath(const std::optional<std::string>& path) {
        if (const char* const now = std::getenv("PATH")) before_ = now;
        path ? ::setenv("PATH", path->c_str(), 1) : ::unsetenv("PATH");
    }
    ~SearchPath() { before_ ? ::setenv("PATH", before_->c_str(), 1) : ::unsetenv("PATH"); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

private:
    std::optional<std::string> before_;
};

// A place that is missing, that is no directory, or whose program we may not run, does not end the search; the last
// tells why, when no place had it.
TEST(SystemRunner, SearchesThePathAsExecvpDoes) {
    const TempDir places;
    places.write("file", "");
    ::mkdir((places / "refused").c_str(), 0755);
    places.write("refused/kelvaro-program", "#!/bin/sh\necho refused\n");
    ::mkdir((places / "found").c_str(), 0755);
    ::chmod(places.write("found/kelvaro-program", "#!/bin/sh\necho found\n").c_str(), 0755);
    const std::string missing = places / "missing", file = places / "file", refused = places / "refused",
                      found = places / "found";
    const struct {
        std::optional<std::string> path;
        std::optional<std::string> output;
        std::string complaint;
    } cases[] = {
        {missing + ":" + file + "/:" + refused + ":" + found, "found\n", ""},
        {refused + ":" + missing, std::nullopt, ": Permission denied"},
        {missing, std::nullopt, ": No such file or directory"},
    };
    SystemRunner runner;
    for (const auto& [path, output, complaint] : cases) {
        const SearchPath search(path);
        take_log();
        EXPECT_EQ(runner.output_of({"kelvaro-program"}), output) << *path;
        EXPECT_THAT(take_log(), testing::Each(EndsWith(complaint))) << *path;
    }
    // Without a search path, the C library's own; a name with a slash is looked for nowhere else.
    const SearchPath none(std::nullopt);
    EXPECT_TRUE(runner.succeeds({"true"}));
    EXPECT_EQ(runner.output_of({found + "/kelvaro-program"}), "found\n");
}

// Restores what it changes of the calling thread's signals.
class SignalState {
public:
    SignalState() {
        for (std::size_t i = 0; i < std::size(kChanged); ++i) ::sigaction(kChanged[i], nullptr, &actions_[i]);
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask_);
    }
    ~SignalState() {
        for (std::size_t i = 0; i < std::size(kChanged); ++i) ::sigaction(kChanged[i], &actions_[i], nullptr);
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    SignalState(const SignalState&) = delete;
    SignalState& operator=(const SignalState&) = delete;

    static constexpr int kChanged[] = {SIGHUP, SIGPIPE};

private:
    struct sigaction actions_[std::size(kChanged)]{};
    sigset_t mask_{};
};

// A program keeps what we block and ignore, as it would after a fork, but for SIGPIPE, which shell pipelines need to
// end a writer whose reader has gone. The C library's own signals are nothing for us to pass on.
TEST(SystemRunner, AProgramStartsWithOurMaskAndTheDefaultActions) {
    const SignalState restored;
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    EXPECT_EQ(SystemRunner().output_of({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}),
              "SigBlk:\t0000000000000800\n"    // SIGUSR2
              "SigIgn:\t0000000000000001\n");  // SIGHUP
}

TEST(Runner, AValueStaysInsideItsWord) {
    FakeRunner runner;
    Argv argv;
    runner.on("iptables", [&](const Command& command) {
        argv = command.argv;
        return CommandResult{};
    });
    runner.iptables_run("-I  X\t-i %s-1 --comment \"!fw3: BlockAll\" -d %s", {"a b; \"$c\" %s", ""});
    EXPECT_THAT(argv, ElementsAre("iptables", "-w", "-I", "X", "-i", "a b; \"$c\" %s-1", "--comment", "!fw3: BlockAll",
                                  "-d", ""));
}

TEST(Uci, SetsOnlyWhatDiffersAndReportsFailure) {
    FakeRunner runner;
    Uci uci(runner);
    runner.prints("get a.b.c", "same\n");
    EXPECT_EQ(uci.uci_set_if_changed("a.b.c", "same"), UciChange::none);
    EXPECT_EQ(uci.uci_set_if_changed("a.b.c", "it's new"), UciChange::made);
    EXPECT_THAT(runner.take_commands(), ElementsAre("uci -q get a.b.c", "uci -q get a.b.c", "uci set a.b.c=it's new"));

    runner.fails("uci set");
    runner.fails("uci delete");
    EXPECT_EQ(uci.uci_set_if_changed("a.b.c", "other"), UciChange::failed);
    EXPECT_FALSE(uci.uci_delete("a.b.c"));
    EXPECT_TRUE(uci.uci_delete("a.b.missing"));
}

}  // namespace
}  // namespace kelvaro
