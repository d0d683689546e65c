#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "common/uci.h"
#include "support/fake_clock.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace kelvaro {

class DeviceFixture : public testing::Test {
protected:
    void stored(const std::string& key, const std::string& value) { runner.prints("uci -q get " + key, value + '\n'); }

    // The commands since the last call, one a line, without those that only read a setting.
    std::string take_changes() {
        std::string changes;
        for (const auto& command : runner.take_commands()) {
            if (!starts_with(command, "uci -q get")) changes += command + '\n';
        }
        return changes;
    }

    FakeRunner runner;
    FakeClock clock;
    Uci uci{runner};
    TempDir dir;
};

}  // namespace kelvaro
