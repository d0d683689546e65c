#pragma once

// How the runner starts a child. There are two ways, one in each of process_vfork.cpp and process_spawn.cpp; the build
// links the one that suits it, and the runner's tests run against both.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "common/unique_fd.h"

namespace kelvaro {

// Both ends close on exec: a child gets only what its plan connects.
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

// What the child is to start with. Laid out by the caller beforehand, since a child that shares our memory until its
// program starts may neither allocate nor take a lock.
struct ChildPlan {
    static constexpr int kInherited = -1;
    static constexpr int kNullDevice = -2;

    int sources[3] = {kInherited, kInherited, kInherited};  // what 0 to 2 become
    char* const* paths = nullptr;  // where the program may be, in the order to try, up to a null
    char* const* words = nullptr;  // its arguments, up to a null
};

// Tries the plan's places in turn, as execvp does, until `attempt` (which gives 0 or the error number) succeeds or
// fails for another reason than a place that is missing, refused us or cannot be reached. When none is left, a place
// that refused us tells why, rather than the last that was missing. Allocates nothing, so a child that shares our
// memory may call it.
template <typename Attempt>
int try_each_place(const ChildPlan& plan, Attempt attempt) {
    int error = ENOENT;
    bool denied = false;
    for (char* const* path = plan.paths; *path != nullptr; ++path) {
        error = attempt(*path);
        switch (error) {
            case 0: return 0;
            case EACCES: denied = true; break;
            case ENOENT:
            case ENOTDIR:
            case ESTALE:
            case ENODEV:
            case ETIMEDOUT: break;
            default: return error;
        }
    }
    return denied ? EACCES : error;
}

// Starts the first of the plan's places that can be run (try_each_place), with our environment. The program starts with
// the calling thread's signal mask, with the default action for every signal that we handle and for SIGPIPE, which
// shell pipelines count on, and with no descriptor open but 0 to 2. Gives 0, or the error number; a child that did not
// get as far as its program has been collected.
int start_program(const ChildPlan& plan, pid_t& child);

}  // namespace kelvaro
