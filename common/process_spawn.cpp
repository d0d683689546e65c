// Starts a child with the C library's spawn, for ThreadSanitizer: it turns vfork into a fork of all its shadow memory,
// which costs every command milliseconds, but leaves the library's own clone alone. The library closes the strays in
// the child too.

#include <spawn.h>

#include <csignal>
#include <cstring>

#include "common/process_start.h"

namespace kelvaro {
namespace {

// What the library is to do in the child before the program starts.
class SpawnSettings {
public:
    explicit SpawnSettings(const ChildPlan& plan) {
        posix_spawn_file_actions_init(&actions_);
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if (plan.sources[fd] == ChildPlan::kNullDevice) {
                posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_RDWR, 0);
            } else if (plan.sources[fd] != ChildPlan::kInherited) {
                posix_spawn_file_actions_adddup2(&actions_, plan.sources[fd], fd);
            }
        }
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);

        // The library puts back the default action of every signal that we handle by itself, and the child starts
        // with the caller's mask unless told otherwise. What we ignore stays ignored, but for SIGPIPE, and for the
        // library's own two signals, which it would leave ignored and which sigfillset leaves out.
        posix_spawnattr_init(&attributes_);
        sigset_t restored;
        std::memset(&restored, 0xff, sizeof restored);
        for (int number = 1; number < NSIG; ++number) {
            struct sigaction action {};
            if (number != SIGPIPE && ::sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
                sigdelset(&restored, number);
            }
        }
        posix_spawnattr_setsigdefault(&attributes_, &restored);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    int spawn(pid_t& child, const char* path, char* const* words) const {
        return posix_spawn(&child, path, &actions_, &attributes_, words, environ);
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace

int start_program(const ChildPlan& plan, pid_t& child) {
    const SpawnSettings settings(plan);
    return try_each_place(plan, [&](const char* path) { return settings.spawn(child, path, plan.words); });
}

}  // namespace kelvaro
