#include "common/address.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "common/encoding.h"
#include "common/text.h"

namespace kelvaro {
namespace {

std::string mac_text(const Mac::Octets& octets, char separator, HexCase letters) {
    std::string text;
    for (const std::uint8_t octet : octets) {
        if (!text.empty()) text += separator;
        text += to_hex(std::string(1, static_cast<char>(octet)), letters);
    }
    return text;
}

}  // namespace

std::optional<Ipv4> Ipv4::parse(std::string_view text) {
    // Every accounting pass reads two addresses for each session, so this allocates nothing.
    const char* next = text.data();
    const char* const end = next + text.size();
    const auto is_dot = [](char c) { return c == '.'; };
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t octet = 0;
        const auto [stop, error] = std::from_chars(std::find_if_not(next, end, is_dot), end, octet);
        if (error != std::errc()) return std::nullopt;
        value = value << 8 | octet;
        next = stop;
    }
    if (!std::all_of(next, end, is_dot)) return std::nullopt;
    return Ipv4(value);
}

std::string Ipv4::text() const {
    std::string text = std::to_string(value_ >> 24);
    for (const int shift : {16, 8, 0}) text.append(".").append(std::to_string(value_ >> shift & 0xff));
    return text;
}

bool is_host_name(std::string_view text) {
    constexpr std::size_t kLongestLabel = 63;
    const std::string name = str_tolower(text);
    const auto labels = split(name, '.');
    return std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
        return !label.empty() && label.size() <= kLongestLabel && label.front() != '-' && label.back() != '-' &&
               label.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
    });
}

std::vector<Ipv4> resolve_host(const std::string& host) {
    if (const auto address = Ipv4::parse(host)) return {*address};

    addrinfo wanted{};
    wanted.ai_family = AF_INET;
    wanted.ai_socktype = SOCK_STREAM;
    addrinfo* first = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &wanted, &first) != 0) return {};
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(first, ::freeaddrinfo);

    std::vector<Ipv4> addresses;
    for (const addrinfo* entry = first; entry != nullptr; entry = entry->ai_next) {
        sockaddr_in found{};
        std::memcpy(&found, entry->ai_addr, sizeof found);
        addresses.push_back(Endpoint::from(found).address);
    }
    return addresses;
}

std::optional<Endpoint> Endpoint::parse(std::string_view text) {
    const auto pieces = split(text, ':');
    if (pieces.size() != 2) return std::nullopt;
    const auto address = Ipv4::parse(pieces[0]);
    const auto port = parse_number<std::uint16_t>(pieces[1]);
    if (!address || !port) return std::nullopt;
    return Endpoint{*address, *port};
}

Endpoint Endpoint::from(const sockaddr_in& socket_address) {
    return {Ipv4(ntohl(socket_address.sin_addr.s_addr)), ntohs(socket_address.sin_port)};
}

std::string Endpoint::text() const { return address.text() + ':' + std::to_string(port); }

sockaddr_in Endpoint::socket_address() const {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address.value());
    result.sin_port = htons(port);
    return result;
}

std::optional<Mac> Mac::parse(std::string_view text) {
    std::string digits;
    std::size_t separators = 0;
    for (const char c : text) {
        if (c != ':' && c != '-') {
            digits += c;
        } else if (digits.size() / 2 != ++separators) {
            return std::nullopt;
        }
    }
    const auto bytes = from_hex(digits);
    Octets octets{};
    if (!bytes || bytes->size() != octets.size() || (separators != 0 && separators != 5)) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), octets.begin());
    return Mac(octets);
}

Mac Mac::from(const sockaddr& hardware_address) {
    Octets octets{};
    std::copy_n(hardware_address.sa_data, octets.size(), octets.begin());
    return Mac(octets);
}

std::string Mac::dashed() const { return mac_text(octets_, '-', HexCase::upper); }

std::string Mac::colons() const { return mac_text(octets_, ':', HexCase::lower); }

std::optional<HostPort> url_parse_host_port(std::string_view url) {
    constexpr std::size_t kLongestHost = 255;
    const bool secure = starts_with(url, "https://");
    if (!secure && !starts_with(url, "http://")) return std::nullopt;
    url.remove_prefix(url.find("//") + 2);

    const auto host = url.substr(0, url.find_first_of("/:"));
    if (host.size() > kLongestHost) return std::nullopt;
    url.remove_prefix(host.size());
    if (!starts_with(url, ":")) return HostPort{std::string(host), secure ? 443 : 80};

    const auto port = url.substr(1);
    if (port.empty() || !str_is_digits(port.substr(0, 1))) return std::nullopt;
    return HostPort{std::string(host), leading_int(port)};
}

bool is_inside_address(Ipv4 address) {
    constexpr Ipv4 kInside[] = {
        kLoopbackAddress, kGatewayAddress, kAdminAddress, {192, 168, 55, 1}, {192, 168, 56, 1}, {192, 168, 57, 1},
    };
    return std::find(std::begin(kInside), std::end(kInside), address) != std::end(kInside);
}

bool is_inside_network(Ipv4 address) {
    constexpr Ipv4 kFirstStaff(192, 168, 55, 0);
    constexpr std::uint32_t kStaffNetworks = 3;
    return address.value() >> 16 == kGatewayAddress.value() >> 16 ||
           (address.value() - kFirstStaff.value()) >> 8 < kStaffNetworks;
}

}  // namespace kelvaro
