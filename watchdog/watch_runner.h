#pragma once

#include <string>

#include "common/process.h"

namespace kelvaro {

// Starts programs for the watchdog, and tells of a mishap under the watchdog's own tag.
class WatchRunner final : public SystemRunner {
private:
    void report(Mishap mishap, const std::string& reason) override;
};

}  // namespace kelvaro
