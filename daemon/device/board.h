// What the access point can say about itself, and its restart.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/process.h"

namespace kelvaro {

// The kernel's name for the board, or the default model.
std::string read_board_model(const std::string& cpuinfo = "/proc/cpuinfo");

// The system's first bridge, or "br-lan".
std::string lan_bridge_name(Runner& runner);

// Our address as the internet sees it. This may take three seconds.
std::optional<std::string> fetch_public_address(Runner& runner);

std::optional<std::int32_t> uptime_seconds(const std::string& path = "/proc/uptime");

// "01h 02m 03s" and a line feed; from one day on, "4d " comes first.
std::string get_uptime_text(std::int32_t seconds);

// Flushes the file systems, waits and restarts the system. Returns only when the kernel refuses.
void reboot_device(std::chrono::seconds wait = {});

}  // namespace kelvaro
