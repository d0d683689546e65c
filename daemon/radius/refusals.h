#pragma once

#include <array>
#include <optional>

#include "common/clock.h"

namespace kelvaro {

// The datagrams that the RADIUS socket refuses, told at most once a second. Whoever can send as if from our server
// can send forgeries faster than the system log could take a line for each, and the logins would wait for it.
//
// A line tells as many as have been refused since the line before. One alone is told in its own words; more are
// counted, and named by the last of them.
class RefusalLog {
public:
    // A flood passes here, so nothing is allocated.
    void refuse(Instant now, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Tells what has been refused since the last line, once a second has passed since it.
    void tell_if_due(Instant now);

private:
    void tell(Instant now);

    std::array<char, 256> last_reason_{};
    unsigned count_ = 0;
    std::optional<Instant> told_at_;
};

}  // namespace kelvaro
