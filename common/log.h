#pragma once

#include <syslog.h>

#include <string>

namespace kelvaro {

inline constexpr char kInfoTag[] = "KelvaroInf";
inline constexpr char kControllerTag[] = "Kcontroller.Info";
inline constexpr char kSourceTag[] = "kelvaro";

// Writes "tag: line: text", or "tag: line: errnum (reason) text", to the system log. The text is cut at 255 bytes.
void log_msg(int priority, const char* tag, int line, int errnum, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Hands a finished record to the system log. It has an object file of its own, so the unit tests can link theirs.
void write_log_record(int priority, const std::string& record);

}  // namespace kelvaro

// The daemon's running commentary.
#define KELVARO_INFO(...) ::kelvaro::log_msg(LOG_INFO, ::kelvaro::kInfoTag, 0, 0, __VA_ARGS__)

// A message that points at the line that wrote it.
#define KELVARO_LOG(priority, ...) ::kelvaro::log_msg(priority, ::kelvaro::kSourceTag, __LINE__, 0, __VA_ARGS__)
