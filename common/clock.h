#pragma once

#include <chrono>
#include <cstdint>

namespace kelvaro {

// Every duration is measured on this clock: we set the wall clock ourselves, and that must not end or stretch anything.
using Instant = std::chrono::steady_clock::time_point;

// Time, for code whose tests cannot wait for it. Any thread may call.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    virtual void pause(std::chrono::milliseconds duration) = 0;

    // Unix time: for naming and stamping things, never for measuring.
    virtual std::int64_t now_seconds() const = 0;
};

class SystemClock final : public Clock {
public:
    Instant now() const override;
    void pause(std::chrono::milliseconds duration) override;
    std::int64_t now_seconds() const override;
};

}  // namespace kelvaro
