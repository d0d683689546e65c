// Every packet but the connection request: a prefix byte, a sequence number and a sealed body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "controller/transport/protocol.h"
#include "controller/transport/replay_window.h"

namespace kelvaro::netcode {

inline constexpr char kRequestPrefix = 0;
inline constexpr std::size_t kChallengeBodySize = 308;
inline constexpr std::size_t kMaxDatagramSize = 1225;

enum class PacketType : std::uint8_t { denied = 1, challenge, response, keep_alive, payload, disconnect };

struct Packet {
    PacketType type;
    std::string body;
};

inline bool fits_payload(std::size_t size) { return size >= 1 && size <= kMaxPayloadSize; }

std::string write_packet(PacketType type, std::string_view body, std::uint64_t sequence, std::uint64_t protocol_id,
                         const Key& key);

// None for a datagram that is malformed, replayed or forged; only a genuine one moves the window.
std::optional<Packet> read_packet(std::string_view datagram, std::uint64_t protocol_id, const Key& key,
                                  ReplayWindow& window);

}  // namespace kelvaro::netcode
