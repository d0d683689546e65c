#pragma once

namespace kelvaro {

// The DNS server's own log call, so that our lines carry its name and never block it.
using ServerLog = void (*)(int priority, const char* format, ...);

}  // namespace kelvaro
