// Starts a child with vfork: the calling thread waits until the program has started, and none of our memory is copied,
// as fork would copy its page tables for every command.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/files.h"
#include "common/process_start.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace kelvaro {
namespace {

// What the child does between vfork and exec. It runs on our stack and shares our memory meanwhile, so it only reads
// what the parent laid out, and calls only what is safe in a signal handler: no allocation, no lock, no exception.
struct ChildRun {
    const ChildPlan& plan;
    sigset_t mask;  // the caller's, which the program starts with
    int failure;    // the pipe that tells the parent why no program started
};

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

// Returns only when no place could be run.
int exec_program(const ChildPlan& plan) {
    return try_each_place(plan, [&](const char* path) {
        ::execve(path, plan.words, environ);
        return errno;
    });
}

[[noreturn]] void run_child(const ChildRun& run) {
    restore_default_actions();
    int error = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO && error == 0; ++fd) error = connect(fd, run.plan.sources[fd]);
    if (error == 0) {
        // Here, after the fork, because another thread may open a descriptor without close-on-exec at any moment.
        close_strays(run.failure);
        ::sigprocmask(SIG_SETMASK, &run.mask, nullptr);
        error = exec_program(run.plan);
    }
    [[maybe_unused]] const auto told = ::write(run.failure, &error, sizeof error);
    ::_exit(127);
}

// The child tells through this pipe why no program started, so its end must not be one of those that it connects.
bool open_above_standard(Pipe& failure) {
    if (!failure.open()) return false;
    if (failure.write_end.get() > STDERR_FILENO) return true;
    failure.write_end.reset(::fcntl(failure.write_end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    return bool(failure.write_end);
}

// The child's word, which it sends only when it ends without its program; then it is ours to collect.
int why_not_started(const UniqueFd& failure, pid_t child) {
    int error = 0;
    const auto told = read_all(failure.get(), sizeof error);
    if (!told || told->size() != sizeof error) return 0;
    std::memcpy(&error, told->data(), sizeof error);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
}

}  // namespace

int start_program(const ChildPlan& plan, pid_t& child) {
    Pipe failure;
    if (!open_above_standard(failure)) return errno;
    ChildRun run{plan, {}, failure.write_end.get()};
    // Until the child has put back the default handlers, no signal may reach it.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &run.mask);
    const pid_t started = ::vfork();
    if (started == 0) run_child(run);
    const int error = started < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &run.mask, nullptr);
    if (error != 0) return error;
    child = started;
    failure.write_end.reset();
    return why_not_started(failure.read_end, child);
}

}  // namespace kelvaro
