#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

class Ipv4 {
public:
    constexpr Ipv4() = default;
    constexpr explicit Ipv4(std::uint32_t host_order) : value_(host_order) {}
    constexpr Ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
        : value_(std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d) {}

    // Four decimal numbers up to 255. Leading zeros are decimal too, and a run of dots counts as one.
    static std::optional<Ipv4> parse(std::string_view text);

    constexpr std::uint32_t value() const { return value_; }
    std::string text() const;

    friend constexpr bool operator==(Ipv4 a, Ipv4 b) { return a.value_ == b.value_; }
    friend constexpr bool operator!=(Ipv4 a, Ipv4 b) { return a.value_ != b.value_; }
    friend constexpr bool operator<(Ipv4 a, Ipv4 b) { return a.value_ < b.value_; }

private:
    std::uint32_t value_ = 0;
};

// The access point's own address on the guests' LAN.
inline constexpr Ipv4 kGatewayAddress(10, 200, 0, 1);
// Its second address there, under which it shows the administration pages.
inline constexpr Ipv4 kAdminAddress(10, 200, 1, 1);
inline constexpr Ipv4 kLoopbackAddress(127, 0, 0, 1);

// The addresses that the access point has on every board whatever its uplink: loopback, the LAN's and the staff
// networks'. Any other of its own addresses is the uplink's.
bool is_inside_address(Ipv4 address);

// An address of the LAN's /16 or of a staff network, where guests and the administrator are. Nobody beyond the uplink
// can complete a connection from one, since our answers would go to the LAN.
bool is_inside_network(Ipv4 address);

inline bool is_valid_ipv4(std::string_view text) { return Ipv4::parse(text).has_value(); }

// Labels of letters, digits and inner hyphens, joined by single dots.
bool is_host_name(std::string_view text);

// The host itself when it is an address, else what the system's resolver finds, in its order. This may take seconds.
std::vector<Ipv4> resolve_host(const std::string& host);

struct Endpoint {
    Ipv4 address;
    std::uint16_t port = 0;

    // "10.20.30.40:5000"
    static std::optional<Endpoint> parse(std::string_view text);
    static Endpoint from(const sockaddr_in& socket_address);

    std::string text() const;
    sockaddr_in socket_address() const;

    friend bool operator==(Endpoint a, Endpoint b) { return a.address == b.address && a.port == b.port; }
    friend bool operator!=(Endpoint a, Endpoint b) { return !(a == b); }
    friend bool operator<(Endpoint a, Endpoint b) {
        return a.address == b.address ? a.port < b.port : a.address < b.address;
    }
};

class Mac {
public:
    using Octets = std::array<std::uint8_t, 6>;

    constexpr Mac() = default;
    constexpr explicit Mac(const Octets& octets) : octets_(octets) {}

    // Twelve hexadecimal digits in either case, bare or with five ':' or '-' among them.
    static std::optional<Mac> parse(std::string_view text);
    static Mac from(const sockaddr& hardware_address);

    const Octets& octets() const { return octets_; }

    // "AA-BB-CC-DD-EE-FF", for RADIUS, the session backup and the peer link.
    std::string dashed() const;
    // "aa:bb:cc:dd:ee:ff", as the kernel and the DHCP server write it.
    std::string colons() const;

    friend bool operator==(const Mac& a, const Mac& b) { return a.octets_ == b.octets_; }
    friend bool operator!=(const Mac& a, const Mac& b) { return !(a == b); }

private:
    Octets octets_{};
};

struct HostPort {
    std::string host;
    int port = 0;
};

// The host and port of an http or https URL.
std::optional<HostPort> url_parse_host_port(std::string_view url);

}  // namespace kelvaro
