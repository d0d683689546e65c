// How an access point is asked about itself and what it answers, and the controller service's word on reporting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/message.h"

namespace kelvaro {

std::string kctrl_msg_build_status_request();

// The answer, and behind it the custom walled-garden entries when they were asked for: the two would not fit one
// payload.
std::vector<std::string> kctrl_msg_build_status_response(std::string_view request, const Fields& status);

// Bytes per second, of all guests.
struct ThroughputRates {
    std::uint64_t down = 0;
    std::uint64_t up = 0;
};

struct MemoryUsage {
    int total_kb = 0;
    int used_kb = 0;
    int free_kb = 0;
};

struct LoadAverage {
    float one = 0;
    float five = 0;
    float fifteen = 0;
};

struct Usage {
    int clients = 0;
    MemoryUsage memory;
    LoadAverage load_per_cpu;
};

std::string kctrl_msg_build_stats(std::string_view mac, ThroughputRates rates, const Usage& usage, bool settings_ok);

// The same report, saying that its sender holds no accepted settings. None when it says so already.
std::optional<std::string> with_settings_withdrawn(std::string_view stats);

struct ReportSettings {
    bool accepted = false;
    int report_interval = 0;
    int full_report_interval = 0;
};

std::optional<ReportSettings> kctrl_msg_parse_settings(std::string_view text);
std::string kctrl_msg_build_settings(const ReportSettings& settings);

}  // namespace kelvaro
