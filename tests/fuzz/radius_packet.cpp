#include "common/bytes.h"
#include "fuzz.h"
#include "radius/grant.h"
#include "radius/packet.h"

using namespace kelvaro;

FUZZ(input) {
    RadiusPacket::parse(input);
    if (!RadiusPacket::malformation(input)) RadiusPacket::message_authenticator_matches(input, "secret");
    if (input.size() < RadiusPacket::kHeaderSize || input.size() > RadiusPacket::kMaxSize) return;

    // Few inputs would get past the length field by themselves.
    std::string datagram(input.substr(0, 2));
    append_integer<ByteOrder::big>(datagram, input.size(), 2);
    auto packet = RadiusPacket::parse(datagram.append(input.substr(4)));
    REQUIRE(packet);

    const Grant grant = read_grant(*packet);
    REQUIRE(grant.session_timeout >= 0);
    packet->sign_message_authenticator("secret");
    const auto signed_message = RadiusPacket::message_authenticator_matches(packet->bytes(), "secret");
    REQUIRE(signed_message.value_or(true));
    packet->sign("secret");
    REQUIRE(packet->is_signed("secret") && !packet->is_signed("another"));
}
