#include "controller/transport/cipher.h"
#include "controller/transport/packet.h"
#include "controller/transport/token.h"
#include "fuzz.h"

using namespace kelvaro;
using namespace kelvaro::netcode;

namespace {

const NetcodeCredentials kSite{0x1122334455667788, Key{1}};

// The rest is what somebody who knows the key could send.

void read_as_sealed_token(std::string token) {
    std::string header(kVersion);
    append(header, kSite.protocol_id);
    append(header, std::uint64_t{2});
    const RandomNonce nonce{};
    token.resize(1008);
    const std::string sealed = seal(token, header, nonce, kSite.private_key);
    read_request(kRequestPrefix + header + std::string(nonce.size(), '\0') + sealed, kSite, 1);
}

// Each record is a type, a sequence number, a size and a body.
void read_as_sealed_packets(std::string_view records) {
    ReplayWindow window;
    for (Reader reader(records); !reader.rest().empty();) {
        const auto type = static_cast<PacketType>(1 + reader.integer<std::uint8_t>() % 6);
        const auto sequence = reader.integer<std::uint64_t>();
        const auto body = reader.bytes(reader.integer<std::uint16_t>());
        const std::string datagram = write_packet(type, body, sequence, kSite.protocol_id, kSite.private_key);

        const auto packet = read_packet(datagram, kSite.protocol_id, kSite.private_key, window);
        if (!packet) continue;
        REQUIRE(packet->type == type && packet->body == body);
        if (type == PacketType::payload) REQUIRE(!read_packet(datagram, kSite.protocol_id, kSite.private_key, window));
    }
}

}  // namespace

FUZZ(input) {
    REQUIRE(netcode_init());
    ReplayWindow window;
    REQUIRE(!read_packet(input, kSite.protocol_id, kSite.private_key, window));
    REQUIRE(!read_request(input, kSite, 1));
    REQUIRE(!read_challenge(input, kSite.private_key));

    read_as_sealed_token(std::string(input));
    read_as_sealed_packets(input);
}
