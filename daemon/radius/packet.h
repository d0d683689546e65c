#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/md5.h"

namespace kelvaro {

enum class RadiusCode : std::uint8_t {
    access_request = 1,
    access_accept = 2,
    access_reject = 3,
    accounting_request = 4,
    accounting_response = 5,
    access_challenge = 11,
    disconnect_request = 40,
    disconnect_ack = 41,
    disconnect_nak = 42,
    coa_request = 43,
    coa_nak = 45,
    status_accept = 47,
    status_reject = 48,
};

// Why a datagram is not a packet.
struct Malformation {
    using Text = std::array<char, 80>;

    bool too_short;  // else its length field is wrong
    int found;
    int wanted;

    // The warning, in a buffer of the caller's: a flood of these allocates nothing.
    void describe(Text& text) const;
};

// A standard attribute, or with a vendor one of that vendor's.
struct Attribute {
    std::uint8_t type;
    std::uint32_t vendor = 0;
};

// A packet in its wire form (RFC 2865). Its length field is always right.
class RadiusPacket {
public:
    static constexpr std::size_t kHeaderSize = 20;
    static constexpr std::size_t kMaxSize = 4096;

    // Without attributes, and with a random authenticator.
    static RadiusPacket radius_default_pack(RadiusCode code);

    // None, with a warning, when the datagram is too short or its length field is wrong.
    static std::optional<RadiusPacket> parse(std::string_view datagram);
    // The same test, with the warning given to the caller instead.
    static std::optional<Malformation> malformation(std::string_view datagram);

    const std::string& bytes() const { return bytes_; }
    RadiusCode code() const { return static_cast<RadiusCode>(bytes_[0]); }
    std::uint8_t id() const { return static_cast<std::uint8_t>(bytes_[1]); }
    void set_id(std::uint8_t id) { bytes_[1] = static_cast<char>(id); }
    std::string_view authenticator() const;

    // A value that does not fit is logged and left out. An empty one goes out as four zero octets.
    bool radius_add_attr(Attribute attribute, std::string_view value);
    bool radius_add_attr(Attribute attribute, std::uint32_t value);

    // The first attribute of its kind. An integer shorter than four octets counts as absent.
    std::optional<std::string_view> radius_find_attr(Attribute attribute) const;
    std::optional<std::uint32_t> find_integer(Attribute attribute) const;
    // Every attribute of its kind, in their order.
    std::vector<std::string_view> radius_find_all(Attribute attribute) const;

    // Changes the first such attribute, which must hold an integer, or appends one.
    void set_integer(Attribute attribute, std::uint32_t value);

    // The value of User-Password for this request; empty unless the password has 1 to 128 octets.
    std::string radius_password_hide(std::string_view password, std::string_view secret) const;

    // A reply is signed over its request's authenticator; an Accounting, Disconnect or CoA request over zeros.
    void sign(std::string_view secret, const RadiusPacket* request = nullptr);
    bool is_signed(std::string_view secret, const RadiusPacket* request = nullptr) const;
    // The same for a datagram that is well formed, which then needs no copy to be refused.
    static bool datagram_is_signed(std::string_view datagram, std::string_view secret,
                                   const RadiusPacket* request = nullptr);

    // Message-Authenticator (RFC 3579, 5176): an HMAC-MD5 over the packet, with this attribute's value zeroed and with
    // the authenticator of the request in place of a reply's, or zeros in place of an Accounting, Disconnect or CoA
    // request's. Fills in the attribute that the packet carries; its authenticator must then be signed, if at all.
    void sign_message_authenticator(std::string_view secret, const RadiusPacket* request = nullptr);
    // None when the datagram, which is well formed, carries no Message-Authenticator.
    static std::optional<bool> message_authenticator_matches(std::string_view datagram, std::string_view secret,
                                                             const RadiusPacket* request = nullptr);

private:
    explicit RadiusPacket(std::string bytes) : bytes_(std::move(bytes)) {}

    static Md5::Digest signature(std::string_view bytes, std::string_view secret, const RadiusPacket* request);

    std::string bytes_;
};

}  // namespace kelvaro
