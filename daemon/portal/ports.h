#pragma once

#include <cstdint>

namespace kelvaro {

inline constexpr std::uint16_t kGatewayPort = 80;

// Where the captive firewall sends a guest's web traffic.
inline constexpr std::uint16_t kCapturedHttpPort = 8081;
inline constexpr std::uint16_t kCapturedHttpsPort = 8082;

}  // namespace kelvaro
