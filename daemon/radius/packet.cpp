#include "radius/packet.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/bytes.h"
#include "common/crypto.h"
#include "radius/log.h"

namespace kelvaro {
namespace {

using Reader = ByteReader<ByteOrder::big>;

constexpr std::size_t kLengthOffset = 2;
constexpr std::size_t kAuthenticatorOffset = 4;
constexpr std::size_t kDigestSize = 16;
constexpr std::size_t kMaxAttributeSize = 255;
constexpr std::size_t kMaxPasswordSize = 128;
constexpr std::uint8_t kVendorSpecific = 26;
constexpr std::uint8_t kMessageAuthenticator = 80;
constexpr std::size_t kHmacBlockSize = 64;
constexpr char kZeros[kDigestSize] = {};

template <typename T>
std::string big_endian(T value) {
    std::string bytes;
    append_integer<ByteOrder::big>(bytes, value);
    return bytes;
}

// Attributes and a vendor's sub-attributes have one form: type, length of the whole, value.
struct Field {
    std::uint8_t type;
    std::string_view value;

    std::string bytes() const {
        return std::string{static_cast<char>(type), static_cast<char>(value.size() + 2)}.append(value);
    }

    static std::optional<Field> read(Reader& reader) {
        const auto type = reader.integer<std::uint8_t>();
        const auto length = reader.integer<std::uint8_t>();
        if (length < 2) return std::nullopt;
        const auto value = reader.bytes(length - 2U);
        if (!reader.ok()) return std::nullopt;
        return Field{type, value};
    }
};

std::optional<Field> vendor_field(const Field& field, std::uint32_t vendor) {
    Reader reader(field.value);
    if (field.type != kVendorSpecific || reader.integer<std::uint32_t>() != vendor) return std::nullopt;
    return Field::read(reader);
}

// Where the value of the first Message-Authenticator begins; a value of another size than a digest's is at npos.
std::optional<std::size_t> message_authenticator_at(std::string_view packet) {
    Reader reader(packet.substr(RadiusPacket::kHeaderSize));
    while (auto field = Field::read(reader)) {
        if (field->type != kMessageAuthenticator) continue;
        if (field->value.size() != kDigestSize) return std::string_view::npos;
        return static_cast<std::size_t>(field->value.data() - packet.data());
    }
    return std::nullopt;
}

// HMAC-MD5 (RFC 2104) of the packet, with `authenticator` in place of its own and the value at `zeroed` as zeros.
Md5::Digest message_authenticator(std::string_view packet, std::size_t zeroed, std::string_view authenticator,
                                  std::string_view secret) {
    std::array<char, kHmacBlockSize> key{};
    if (secret.size() > key.size()) {
        const Md5::Digest digest = Md5().update(secret).digest();
        std::copy(digest.begin(), digest.end(), key.begin());
    } else {
        std::copy(secret.begin(), secret.end(), key.begin());
    }
    const auto padded = [&key](char pad) {
        std::array<char, kHmacBlockSize> block = key;
        for (char& octet : block) octet = static_cast<char>(octet ^ pad);
        return block;
    };
    const auto inner_pad = padded(0x36);
    const auto outer_pad = padded(0x5c);
    const Md5::Digest inner = Md5()
                                  .update({inner_pad.data(), inner_pad.size()})
                                  .update(packet.substr(0, kAuthenticatorOffset))
                                  .update(authenticator)
                                  .update(packet.substr(RadiusPacket::kHeaderSize, zeroed - RadiusPacket::kHeaderSize))
                                  .update({kZeros, kDigestSize})
                                  .update(packet.substr(zeroed + kDigestSize))
                                  .digest();
    return Md5().update({outer_pad.data(), outer_pad.size()}).update({inner.data(), inner.size()}).digest();
}

}  // namespace

RadiusPacket RadiusPacket::radius_default_pack(RadiusCode code) {
    return RadiusPacket(std::string{static_cast<char>(code), 0, 0, kHeaderSize} + random_bytes(kDigestSize));
}

void Malformation::describe(Text& text) const {
    if (too_short) {
        std::snprintf(text.data(), text.size(), "Received radius packet which is too short: %d < %d!", found, wanted);
    } else {
        std::snprintf(text.data(), text.size(), "Received radius packet with wrong length field %d != %d!", found,
                      wanted);
    }
}

std::optional<RadiusPacket> RadiusPacket::parse(std::string_view datagram) {
    if (const auto wrong = malformation(datagram)) {
        Malformation::Text warning;
        wrong->describe(warning);
        RADIUS_LOG(LOG_WARNING, 0, "%s", warning.data());
        return std::nullopt;
    }
    return RadiusPacket(std::string(datagram));
}

std::optional<Malformation> RadiusPacket::malformation(std::string_view datagram) {
    const int size = static_cast<int>(datagram.size());
    if (datagram.size() < kHeaderSize) return Malformation{true, size, int{kHeaderSize}};
    const int length = Reader(datagram.substr(kLengthOffset)).integer<std::uint16_t>();
    if (length != size) return Malformation{false, length, size};
    return std::nullopt;
}

std::string_view RadiusPacket::authenticator() const {
    return std::string_view(bytes_).substr(kAuthenticatorOffset, kDigestSize);
}

bool RadiusPacket::radius_add_attr(Attribute attribute, std::string_view value) {
    if (value.empty()) value = {"\0\0\0\0", 4};
    std::string encoded = Field{attribute.type, value}.bytes();
    if (attribute.vendor != 0) encoded = Field{kVendorSpecific, big_endian(attribute.vendor) + encoded}.bytes();

    if (encoded.size() > kMaxAttributeSize) {
        RADIUS_LOG(LOG_ERR, 0, "Data too long!");
        return false;
    }
    if (bytes_.size() + encoded.size() > kMaxSize) {
        RADIUS_LOG(LOG_ERR, 0, "No more space!");
        return false;
    }
    bytes_ += encoded;
    bytes_.replace(kLengthOffset, 2, big_endian(static_cast<std::uint16_t>(bytes_.size())));
    return true;
}

bool RadiusPacket::radius_add_attr(Attribute attribute, std::uint32_t value) {
    return radius_add_attr(attribute, big_endian(value));
}

std::optional<std::string_view> RadiusPacket::radius_find_attr(Attribute attribute) const {
    Reader reader(std::string_view(bytes_).substr(kHeaderSize));
    while (auto field = Field::read(reader)) {
        if (attribute.vendor != 0) field = vendor_field(*field, attribute.vendor);
        if (field && field->type == attribute.type) return field->value;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> RadiusPacket::find_integer(Attribute attribute) const {
    Reader reader(radius_find_attr(attribute).value_or(""));
    const auto value = reader.integer<std::uint32_t>();
    if (!reader.ok()) return std::nullopt;
    return value;
}

std::vector<std::string_view> RadiusPacket::radius_find_all(Attribute attribute) const {
    std::vector<std::string_view> values;
    Reader reader(std::string_view(bytes_).substr(kHeaderSize));
    while (auto field = Field::read(reader)) {
        if (attribute.vendor != 0) field = vendor_field(*field, attribute.vendor);
        if (field && field->type == attribute.type) values.push_back(field->value);
    }
    return values;
}

void RadiusPacket::set_integer(Attribute attribute, std::uint32_t value) {
    const auto old = radius_find_attr(attribute);
    if (!old || old->size() != 4) {
        radius_add_attr(attribute, value);
        return;
    }
    bytes_.replace(static_cast<std::size_t>(old->data() - bytes_.data()), 4, big_endian(value));
}

std::string RadiusPacket::radius_password_hide(std::string_view password, std::string_view secret) const {
    if (password.size() > kMaxPasswordSize) return {};
    std::string hidden;
    std::string block(authenticator());
    for (std::size_t start = 0; start < password.size(); start += kDigestSize) {
        block = md5({secret, block});
        const auto part = password.substr(start, kDigestSize);
        for (std::size_t i = 0; i < part.size(); ++i) block[i] = static_cast<char>(block[i] ^ part[i]);
        hidden += block;
    }
    return hidden;
}

void RadiusPacket::sign(std::string_view secret, const RadiusPacket* request) {
    const Md5::Digest digest = signature(bytes_, secret, request);
    bytes_.replace(kAuthenticatorOffset, kDigestSize, digest.data(), digest.size());
}

bool RadiusPacket::is_signed(std::string_view secret, const RadiusPacket* request) const {
    return datagram_is_signed(bytes_, secret, request);
}

bool RadiusPacket::datagram_is_signed(std::string_view datagram, std::string_view secret, const RadiusPacket* request) {
    const Md5::Digest digest = signature(datagram, secret, request);
    return constant_time_equals(datagram.substr(kAuthenticatorOffset, kDigestSize), {digest.data(), digest.size()});
}

void RadiusPacket::sign_message_authenticator(std::string_view secret, const RadiusPacket* request) {
    const auto at = message_authenticator_at(bytes_);
    if (!at || *at == std::string_view::npos) return;
    const bool own_authenticator = code() == RadiusCode::access_request;
    const std::string_view authenticator = request             ? request->authenticator()
                                           : own_authenticator ? this->authenticator()
                                                               : std::string_view(kZeros, kDigestSize);
    const Md5::Digest digest = message_authenticator(bytes_, *at, authenticator, secret);
    bytes_.replace(*at, kDigestSize, digest.data(), digest.size());
}

std::optional<bool> RadiusPacket::message_authenticator_matches(std::string_view datagram, std::string_view secret,
                                                                const RadiusPacket* request) {
    const auto at = message_authenticator_at(datagram);
    if (!at) return std::nullopt;
    if (*at == std::string_view::npos) return false;
    const bool own_authenticator = static_cast<RadiusCode>(datagram[0]) == RadiusCode::access_request;
    const std::string_view authenticator = request             ? request->authenticator()
                                           : own_authenticator ? datagram.substr(kAuthenticatorOffset, kDigestSize)
                                                               : std::string_view(kZeros, kDigestSize);
    const Md5::Digest digest = message_authenticator(datagram, *at, authenticator, secret);
    return constant_time_equals(datagram.substr(*at, kDigestSize), {digest.data(), digest.size()});
}

Md5::Digest RadiusPacket::signature(std::string_view bytes, std::string_view secret, const RadiusPacket* request) {
    return Md5()
        .update(bytes.substr(0, kAuthenticatorOffset))
        .update(request ? request->authenticator() : std::string_view(kZeros, kDigestSize))
        .update(bytes.substr(kHeaderSize))
        .update(secret)
        .digest();
}

}  // namespace kelvaro
