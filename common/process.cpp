#include "common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/files.h"
#include "common/log.h"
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

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;

    bool open(int flags = 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | flags) != 0) return false;
        read_end.reset(ends[0]);
        write_end.reset(ends[1]);
        return true;
    }
};

// What a child does between vfork and exec. It runs on our stack and shares our memory meanwhile, so it only reads what
// the parent laid out, and calls only what is safe in a signal handler: no allocation, no lock, no exception.
struct ChildPlan {
    static constexpr int kInherited = -1;
    static constexpr int kNullDevice = -2;

    int sources[3] = {kInherited, kInherited, kInherited};  // what 0 to 2 become
    char* const* paths = nullptr;                           // where the program may be, up to a null
    char* const* words = nullptr;
    char* const* environment = nullptr;
    sigset_t mask{};   // the caller's, which the program starts with
    int failure = -1;  // the pipe that tells the parent why no program started
};

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer turns vfork into a fork of all its shadow memory, which costs every command milliseconds. The C
// library's spawn, which it leaves alone, can close the strays in the child too.
int library_spawn(const ChildPlan& plan, pid_t& child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (plan.sources[fd] == ChildPlan::kNullDevice) {
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        } else if (plan.sources[fd] != ChildPlan::kInherited) {
            posix_spawn_file_actions_adddup2(&actions, plan.sources[fd], fd);
        }
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t restored;
    sigemptyset(&restored);
    sigaddset(&restored, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &restored);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawnp(&child, plan.words[0], &actions, &attributes, plan.words, plan.environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

#else
// Our handlers would run in the child on our memory, and exec resets them anyway. An ignored signal stays ignored
// across exec, but shell pipelines count on SIGPIPE.
void restore_default_actions() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int number = 1; number < _NSIG; ++number) {
        struct sigaction action {};
        if (::sigaction(number, nullptr, &action) != 0) continue;
        if (number == SIGPIPE || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)) {
            ::sigaction(number, &default_action, nullptr);
        }
    }
}

// Gives 0, or the error number.
int connect(int fd, int source) {
    if (source == ChildPlan::kInherited) return 0;
    if (source == ChildPlan::kNullDevice) {
        const int null_device = ::open("/dev/null", O_RDWR);
        if (null_device < 0) return errno;
        if (null_device == fd) return 0;
        const int error = ::dup2(null_device, fd) < 0 ? errno : 0;
        ::close(null_device);
        return error;
    }
    // A descriptor duplicated onto itself would keep its close-on-exec.
    if (source == fd) return ::fcntl(fd, F_SETFD, 0) == 0 ? 0 : errno;
    return ::dup2(source, fd) < 0 ? errno : 0;
}

void close_up_to_limit(int keep) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    for (rlim_t fd = STDERR_FILENO + 1; fd < limit.rlim_cur && fd <= INT_MAX; ++fd) {
        if (static_cast<int>(fd) != keep) ::close(static_cast<int>(fd));
    }
}

int open_descriptor_list() { return ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The head of each entry that getdents64 gives; the name follows the type.
struct EntryHead {
    std::uint64_t inode;
    std::int64_t offset;
    std::uint16_t length;
    std::uint8_t type;
};

// Closes every descriptor but 0 to 2 and `keep`. Their list costs a few calls for the few that we have open, where a
// loop to the limit would make one for every number below it.
void close_strays(int keep) {
    int list = open_descriptor_list();
    // A full table has its lowest numbers taken, and none of them stays.
    if (list < 0 && errno == EMFILE) {
        ::close(keep == STDERR_FILENO + 1 ? STDERR_FILENO + 2 : STDERR_FILENO + 1);
        list = open_descriptor_list();
    }
    if (list < 0) return close_up_to_limit(keep);

    alignas(EntryHead) char entries[512];
    long size = 0;
    while ((size = ::syscall(SYS_getdents64, list, entries, sizeof entries)) > 0) {
        std::uint16_t length = 0;
        for (long at = 0; at < size; at += length) {
            std::memcpy(&length, entries + at + offsetof(EntryHead, length), sizeof length);
            const int fd = parse_number<int>(entries + at + offsetof(EntryHead, type) + 1).value_or(-1);
            if (fd > STDERR_FILENO && fd != keep && fd != list) ::close(fd);
        }
    }
    ::close(list);
    if (size < 0) close_up_to_limit(keep);
}

// Tries each place in turn, as execvp does.
int exec_program(const ChildPlan& plan) {
    int error = ENOENT;
    bool denied = false;
    for (char* const* path = plan.paths; *path != nullptr; ++path) {
        ::execve(*path, plan.words, plan.environment);
        error = errno;
        if (error == EACCES) {
            denied = true;
        } else if (error != ENOENT && error != ENOTDIR) {
            return error;
        }
    }
    return denied ? EACCES : error;
}

[[noreturn]] void run_child(const ChildPlan& plan) {
    restore_default_actions();
    int error = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO && error == 0; ++fd) error = connect(fd, plan.sources[fd]);
    if (error == 0) {
        // Here, after the fork, because another thread may open a descriptor without close-on-exec at any moment.
        close_strays(plan.failure);
        ::sigprocmask(SIG_SETMASK, &plan.mask, nullptr);
        error = exec_program(plan);
    }
    [[maybe_unused]] const auto told = ::write(plan.failure, &error, sizeof error);
    ::_exit(127);
}

// Gives 0, or the error number. The calling thread waits until the program has started, and none of our memory is
// copied, as fork would copy its page tables for every command.
int start_child(ChildPlan& plan, pid_t& child) {
    // Until the child has put back the default handlers, no signal may reach it.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &plan.mask);
    const pid_t started = ::vfork();
    if (started == 0) run_child(plan);
    const int error = started < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
    child = started;
    return error;
}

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

#endif

// The texts as C takes them, up to a null.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

#if !defined(__SANITIZE_THREAD__)
// The child tells through this pipe why no program started, so its end must not be one of those that it connects.
bool open_above_standard(Pipe& failure) {
    if (!failure.open()) return false;
    if (failure.write_end.get() > STDERR_FILENO) return true;
    failure.write_end.reset(::fcntl(failure.write_end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    return bool(failure.write_end);
}
#endif

// What the child is to start with.
class Spawn {
public:
    // Without a source the descriptor is connected to /dev/null.
    void connect(int fd, const UniqueFd& source) { plan_.sources[fd] = source ? source.get() : ChildPlan::kNullDevice; }

    // Gives 0, or the error number.
    int start(const Argv& argv, pid_t& child) {
        if (argv.empty()) return EINVAL;
        const auto words = c_strings(argv);
        plan_.words = words.data();
        plan_.environment = environ;
#if defined(__SANITIZE_THREAD__)
        return library_spawn(plan_, child);
#else
        Pipe failure;
        if (!open_above_standard(failure)) return errno;
        const auto places = program_paths(argv[0]);
        const auto paths = c_strings(places);
        plan_.paths = paths.data();
        plan_.failure = failure.write_end.get();
        if (const int error = start_child(plan_, child)) return error;
        failure.write_end.reset();
        return why_not_started(failure.read_end, child);
#endif
    }

private:
#if !defined(__SANITIZE_THREAD__)
    // The child's word, which it sends only when it ends without its program; then it is ours to collect.
    static int why_not_started(const UniqueFd& failure, pid_t child) {
        int error = 0;
        const auto told = read_all(failure.get(), sizeof error);
        if (!told || told->size() != sizeof error) return 0;
        std::memcpy(&error, told->data(), sizeof error);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
#endif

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

// Kills a child that has not ended by the deadline. The child is left to be waited for.
void end_by(pid_t child, const Deadline& deadline) {
    if (!deadline) return;
    for (;;) {
        siginfo_t info{};
        // WNOWAIT leaves the status for wait_for.
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR)
            return;
        if (info.si_pid == child) return;
        if (time_left(*deadline).count() <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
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
    end_by(child, deadline);
    result.status = wait_for(child);
    return result;
}

int SystemRunner::wait_for(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno == EINTR) continue;
        report(Mishap::status_lost, error_text(errno));
        return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    report(Mishap::killed, "Child may have been killed.");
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
