// Preloaded into the daemon, it times the passes of the timer thread from outside. Whenever a thread goes back to
// sleep, /lab/passes gets a line: how many programs the thread has run since it woke, and in how many milliseconds.
// A program counts when the thread collects it, since however the runner starts one, it waits for each.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/wait.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static __typeof__(nanosleep)* real_nanosleep;
static __typeof__(waitpid)* real_waitpid;

static _Thread_local double woke;
static _Thread_local int started;

__attribute__((constructor)) static void set_up(void) {
    real_nanosleep = dlsym(RTLD_NEXT, "nanosleep");
    real_waitpid = dlsym(RTLD_NEXT, "waitpid");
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

pid_t waitpid(pid_t child, int* status, int options) {
    const pid_t collected = real_waitpid(child, status, options);
    if (collected > 0) ++started;
    return collected;
}

int nanosleep(const struct timespec* duration, struct timespec* remaining) {
    if (woke > 0 && started > 0) record(milliseconds() - woke);
    const int result = real_nanosleep(duration, remaining);
    started = 0;
    woke = milliseconds();
    return result;
}
