/*
 * Turns a packet into a sealed datagram and back. The prefix byte holds the type in its low four
 * bits and the length of the sequence in its high four. The sequence travels in the clear and also
 * goes into the seal, as do the version, the protocol id and the prefix. Reading goes from cheap
 * to costly: lengths, replay window, then decryption.
 */
#include "controller/transport/packet.h"

#include "controller/transport/cipher.h"

namespace kelvaro::netcode {
namespace {

constexpr std::size_t kKeepAliveBodySize = 8;
constexpr std::size_t kMaxSequenceSize = 8;

// False for every size when the type is unknown.
bool body_fits(PacketType type, std::size_t size) {
    switch (type) {
        case PacketType::denied:
        case PacketType::disconnect: return size == 0;
        case PacketType::challenge:
        case PacketType::response: return size == kChallengeBodySize;
        case PacketType::keep_alive: return size == kKeepAliveBodySize;
        case PacketType::payload: return fits_payload(size);
    }
    return false;
}

// A server numbers these from a counter of its own, far ahead of the connection's, so they must not move the window.
bool is_handshake(PacketType type) { return type < PacketType::keep_alive; }

// Zero still takes one byte; 255 takes one and 256 takes two.
std::size_t size_of_sequence(std::uint64_t sequence) {
    std::size_t size = 1;
    while ((sequence >>= 8) != 0) ++size;
    return size;
}

std::string associated_data(std::uint64_t protocol_id, std::uint8_t prefix) {
    std::string data(kVersion);
    append(data, protocol_id);
    append(data, prefix);
    return data;
}

}  // namespace

std::string write_packet(PacketType type, std::string_view body, std::uint64_t sequence, std::uint64_t protocol_id,
                         const Key& key) {
    const std::size_t sequence_size = size_of_sequence(sequence);
    // A keep-alive (4) with sequence 300 needs two sequence bytes, so its prefix is 2 << 4 | 4 =
    // 0x24.
    const auto prefix = static_cast<std::uint8_t>(sequence_size << 4 | static_cast<std::size_t>(type));
    std::string datagram;
    append(datagram, prefix);
    append(datagram, sequence, sequence_size);
    return datagram + seal(body, associated_data(protocol_id, prefix), sequence, key);
}

std::optional<Packet> read_packet(std::string_view datagram, std::uint64_t protocol_id, const Key& key,
                                  ReplayWindow& window) {
    Reader reader(datagram);
    const auto prefix = reader.integer<std::uint8_t>();
    const auto type = static_cast<PacketType>(prefix & 0x0f);
    const std::size_t sequence_size = prefix >> 4;
    // Four bits can say 0 to 15, but the integer holds only eight bytes.
    if (sequence_size < 1 || sequence_size > kMaxSequenceSize) return std::nullopt;
    const auto sequence = reader.integer<std::uint64_t>(sequence_size);
    const auto sealed = reader.rest();
    // The tag size is compared first, because the unsigned subtraction would wrap for a shorter
    // body.
    if (sealed.size() < kTagSize || !body_fits(type, sealed.size() - kTagSize)) return std::nullopt;
    if (!is_handshake(type) && window.rejects(sequence)) return std::nullopt;

    auto body = unseal(sealed, associated_data(protocol_id, prefix), sequence, key);
    if (!body) return std::nullopt;
    // Marked before unsealing, a forged sequence far ahead would make the genuine ones behind it
    // look too old.
    if (!is_handshake(type)) window.mark(sequence);
    return Packet{type, std::move(*body)};
}

}  // namespace kelvaro::netcode
