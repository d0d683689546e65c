// What both ends of the peer link's transport, netcode 1.02 over UDP, agree on. Its integers are little-endian.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace kelvaro {

inline constexpr std::size_t kMaxPayloadSize = 1200;

// Readies the ciphers. Call once, before any token, client or server is made.
bool netcode_init();

namespace netcode {

inline constexpr std::string_view kVersion("NETCODE 1.02\0", 13);
inline constexpr std::chrono::milliseconds kSendInterval{100};
// Nothing is acknowledged, so a goodbye is said often enough for one copy to arrive.
inline constexpr int kDisconnectCopies = 10;

using Key = std::array<unsigned char, 32>;
using Reader = ByteReader<ByteOrder::little>;

template <typename T>
void append(std::string& bytes, T value, std::size_t size = sizeof(T)) {
    append_integer<ByteOrder::little>(bytes, value, size);
}

}  // namespace netcode

// The same on every access point of a site and on the controller service.
struct NetcodeCredentials {
    std::uint64_t protocol_id = 0;
    netcode::Key private_key{};

    // None unless the key is 64 hexadecimal digits.
    static std::optional<NetcodeCredentials> parse(std::uint64_t protocol_id, std::string_view private_key_hex);
};

}  // namespace kelvaro
