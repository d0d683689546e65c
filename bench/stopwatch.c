// Preloaded into the daemon, it times the passes of the timer thread from outside. Whenever a thread goes back to
// sleep, /lab/passes gets a line: how many programs the thread has started since it woke, and in how many milliseconds.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static __typeof__(nanosleep)* real_nanosleep;
static __typeof__(posix_spawnp)* real_posix_spawnp;

static _Thread_local double woke;
static _Thread_local int started;

__attribute__((constructor)) static void set_up(void) {
    real_nanosleep = dlsym(RTLD_NEXT, "nanosleep");
    real_posix_spawnp = dlsym(RTLD_NEXT, "posix_spawnp");
    unsetenv("LD_PRELOAD");  // or the daemon's commands would start more slowly than the bare ones
}

static double milliseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static void record(double length) {
    FILE* passes = fopen("/lab/passes", "ae");
    if (!passes) abort();
    fprintf(passes, "%d %f\n", started, length);
    fclose(passes);
}

int posix_spawnp(pid_t* child, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const words[], char* const environment[]) {
    ++started;
    return real_posix_spawnp(child, file, actions, attributes, words, environment);
}

int nanosleep(const struct timespec* duration, struct timespec* remaining) {
    if (woke > 0 && started > 0) record(milliseconds() - woke);
    const int result = real_nanosleep(duration, remaining);
    started = 0;
    woke = milliseconds();
    return result;
}
