#pragma once

namespace kelvaro {

// A reload follows an earlier run since boot: the base system has settled, and the kernel still has our rules.
enum class StartMode { normal, reload };

// Starts the daemon and serves until something ends the process.
[[noreturn]] void run_daemon(StartMode mode);

}  // namespace kelvaro
