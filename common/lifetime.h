// How our threads begin and our processes end.
#pragma once

#include <functional>
#include <thread>

namespace kelvaro {

// Ends the process at once. Other threads are still running, so no destructor may; the kernel's rules and the session
// backup stay as they are for the next start.
[[noreturn]] void end_process(int status);

// Starts a thread that no exception leaves. One that escapes `body` is logged and ends the process with status 1:
// the watchdog brings back a dead daemon, but would never notice a dead thread.
std::thread start_thread(const char* name, std::function<void()> body);

}  // namespace kelvaro
