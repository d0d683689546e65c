#include "common/process.h"

#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "common/files.h"
#include "common/log.h"
#include "common/process_start.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace kelvaro {
namespace {

using Values = std::initializer_list<std::string_view>;

Argv with_words(Argv argv, std::string_view format, Values values) {
    const auto* value = values.begin();
    bool quoted = false;
    bool in_word = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (!quoted && (format[i] == ' ' || format[i] == '\t')) {
            in_word = false;
            continue;
        }
        if (!std::exchange(in_word, true)) argv.emplace_back();
        if (format[i] == '"') {
            quoted = !quoted;
        } else if (format.substr(i, 2) == "%s" && value != values.end()) {
            argv.back() += *value++;
            ++i;
        } else {
            argv.back() += format[i];
        }
    }
    return argv;
}

// The DNS server runs iptables too, and without "-w" whichever of us comes second fails instead of waiting.
Argv iptables(std::string_view format, Values values) { return with_words({"iptables", "-w"}, format, values); }

// Where the program may be, in the order that execvp tries: the name itself when it holds a slash, else the name in
// each directory of the search path, where an empty one is the current directory.
std::vector<std::string> program_paths(const std::string& name) {
    if (name.empty()) return {};
    if (contains(name, "/")) return {name};
    const char* const search = std::getenv("PATH");
    std::vector<std::string> paths;
    // Without a search path, the C library's own.
    for (const auto directory : split(search != nullptr ? search : "/bin:/usr/bin", ':')) {
        paths.push_back(concat({directory.empty() ? "." : directory, "/", name}));
    }
    return paths;
}

// The texts as C takes them, up to a null.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// What the child is to start with.
class Spawn {
public:
    // Without a source the descriptor is connected to /dev/null.
    void connect(int fd, const UniqueFd& source) { plan_.sources[fd] = source ? source.get() : ChildPlan::kNullDevice; }

    // Gives 0, or the error number.
    int start(const Argv& argv, pid_t& child) {
        if (argv.empty()) return EINVAL;
        const auto words = c_strings(argv);
        const auto places = program_paths(argv[0]);
        const auto paths = c_strings(places);
        plan_.words = words.data();
        plan_.paths = paths.data();
        return start_program(plan_, child);
    }

private:
    ChildPlan plan_;
};

std::string error_text(int error) { return std::generic_category().message(error); }

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

std::chrono::milliseconds time_left(const std::chrono::steady_clock::time_point deadline) {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

// Like read_all, but gives up at the deadline with what has come so far.
std::string read_until(int fd, std::size_t limit, const Deadline& deadline) {
    if (!deadline) return read_all(fd, limit).value_or("");
    std::string bytes;
    char buffer[8192];
    while (bytes.size() < limit) {
        pollfd readable{fd, POLLIN, 0};
        const auto left = time_left(*deadline);
        if (left.count() <= 0) break;
        const int ready =
            ::poll(&readable, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT32_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (count == 0) break;
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            break;
        }
    }
    return bytes;
}

// Kills a child that has not ended by the deadline, and says whether it did. The child is left to be waited for.
bool end_by(pid_t child, const Deadline& deadline) {
    if (!deadline) return false;
    for (;;) {
        siginfo_t info{};
        // WNOWAIT leaves the status for wait_for.
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR)
            return false;
        if (info.si_pid == child) return false;
        if (time_left(*deadline).count() <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::kill(child, SIGKILL) == 0;
}

std::string killed_at_limit(const Command& command) {
    return concat(
        {command.argv[0], " was killed at its time limit of ", std::to_string(command.time_limit->count()), " ms."});
}

}  // namespace

std::optional<CommandResult> SystemRunner::run(const Command& command) {
    // The input waits in its pipe before the child starts, so neither side can block the other.
    Pipe input;
    if (!command.input.empty() && !(input.open(O_NONBLOCK) && write_all(input.write_end.get(), command.input))) {
        return std::nullopt;
    }
    input.write_end.reset();

    Pipe output;
    const bool captured = command.output == Output::capture || command.output == Output::capture_with_errors;
    if (captured && !output.open()) return std::nullopt;

    Spawn spawn;
    spawn.connect(STDIN_FILENO, input.read_end);
    if (command.output != Output::inherit) spawn.connect(STDOUT_FILENO, output.write_end);
    if (command.output == Output::discard || command.output == Output::capture_with_errors) {
        spawn.connect(STDERR_FILENO, output.write_end);
    }
    pid_t child = 0;
    if (const int error = spawn.start(command.argv, child)) {
        report(Mishap::not_started, error_text(error));
        return std::nullopt;
    }
    output.write_end.reset();

    Deadline deadline;
    if (command.time_limit) deadline = std::chrono::steady_clock::now() + *command.time_limit;
    CommandResult result;
    if (captured) result.output = read_until(output.read_end.get(), command.output_limit, deadline);
    output.read_end.reset();
    const bool killed = end_by(child, deadline);
    result.status = wait_for(child, killed ? killed_at_limit(command) : "Child may have been killed.");
    return result;
}

int SystemRunner::wait_for(pid_t child, const std::string& if_killed) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno == EINTR) continue;
        report(Mishap::status_lost, error_text(errno));
        return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    report(Mishap::killed, if_killed);
    return 1;
}

void SystemRunner::report(Mishap, const std::string& reason) { KELVARO_LOG(LOG_ERR, "%s", reason.c_str()); }

bool Runner::succeeds(Argv argv, Output output) {
    const auto result = run({std::move(argv), output});
    return result && result->status == 0;
}

std::optional<std::string> Runner::output_of(Argv argv, Output output) {
    auto result = run({std::move(argv), output});
    if (!result) return std::nullopt;
    return std::move(result->output);
}

std::optional<std::string> Runner::first_line_of(Argv argv, std::size_t limit) {
    // Enough that a tool with a little more to say ends by itself rather than by SIGPIPE.
    constexpr std::size_t kOutputLimit = 64 << 10;
    const auto result = run({std::move(argv), Output::capture, "", kOutputLimit});
    if (!result) return std::nullopt;
    return first_line(result->output, limit);
}

bool Runner::iptables_run(std::string_view format, Values values) {
    return succeeds(iptables(format, values), Output::inherit);
}

bool Runner::tc_run(std::string_view format, Values values) {
    return succeeds(with_words({"tc"}, format, values), Output::inherit);
}

std::optional<std::string> Runner::iptables_list(std::string_view format, Values values) {
    return output_of(iptables(format, values), Output::capture_with_errors);
}

}  // namespace kelvaro
