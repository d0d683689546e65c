#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

using Argv = std::vector<std::string>;

enum class Output {
    inherit,             // goes where ours goes
    discard,             // standard and error output
    capture,             // standard output; errors go where ours go
    capture_with_errors  // both, as one text
};

struct Command {
    Argv argv;
    Output output = Output::inherit;
    std::string input;                   // a few lines at most; without any the program reads an empty input
    std::size_t output_limit = 4 << 20;  // the pipe is closed after this many bytes
    // A program still running after this long is killed, and counts as ended by a signal; the report says why. Without
    // one, it may take as long as it likes.
    std::optional<std::chrono::milliseconds> time_limit;
};

struct CommandResult {
    int status = 0;  // 1 for a program that a signal ended
    std::string output;
};

// The one way to start a program. No shell comes between, so a value is one argument whatever it holds.
// Any thread may call; each call waits for its program.
class Runner {
public:
    virtual ~Runner() = default;

    // None when the program could not be started.
    virtual std::optional<CommandResult> run(const Command& command) = 0;

    // The program ran and ended with status 0.
    bool succeeds(Argv argv, Output output = Output::discard);

    // What the program printed, whatever its status.
    std::optional<std::string> output_of(Argv argv, Output output = Output::capture);

    // The first line printed, cut at `limit` bytes; empty when there was none.
    std::optional<std::string> first_line_of(Argv argv, std::size_t limit);

    // The format is split into words at blanks, except within double quotes, and only then is each "%s" filled with
    // the next value. True when the tool succeeded.
    bool iptables_run(std::string_view format, std::initializer_list<std::string_view> values = {});
    bool tc_run(std::string_view format, std::initializer_list<std::string_view> values = {});

    // What iptables prints for such a format, complaints included.
    std::optional<std::string> iptables_list(std::string_view format,
                                             std::initializer_list<std::string_view> values = {});
};

class SystemRunner : public Runner {
public:
    std::optional<CommandResult> run(const Command& command) final;

protected:
    enum class Mishap { not_started, status_lost, killed };

    // Logs the reason. A program with a log of its own overrides this.
    virtual void report(Mishap mishap, const std::string& reason);

private:
    // Our reason, should a signal have ended it.
    int wait_for(pid_t child, const std::string& if_killed);
};

// A command line for the shell. It takes only a character array, so that no outside value finds its way in.
template <std::size_t size>
Argv shell(const char (&command_line)[size]) {
    return {"/bin/sh", "-c", command_line};
}

}  // namespace kelvaro
