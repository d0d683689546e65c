/*
 * Writes and reads the two sealed tokens of the handshake. netcode_generate_connect_token() draws
 * fresh terms and seals them into a request with the site's key; read_request() checks the clear
 * header, opens the rest and hands back the terms. The challenge carries the client id and user
 * data under a key from the caller, and reading it yields its sequence and client id. Fields have
 * no labels, so writers and readers must keep the same order.
 */
#include "controller/transport/token.h"

#include <algorithm>

#include "common/crypto.h"
#include "controller/transport/cipher.h"
#include "controller/transport/packet.h"

namespace kelvaro {
namespace netcode {
namespace {

constexpr std::size_t kPrivateTokenSize = 1008;
// One prefix byte, the 13 of the version, 8 each for protocol id and expiry, a nonce of 24, then
// the private token and its tag of 16: 54 + 1008 + 16.
constexpr std::size_t kRequestSize = 1078;
constexpr std::size_t kUserDataSize = 256;
constexpr std::uint32_t kMaxServers = 32;
constexpr std::uint8_t kIpv4Entry = 1;
constexpr std::uint8_t kIpv6Entry = 2;
// Sixteen bytes of address and two of port.
constexpr std::size_t kIpv6EndpointSize = 18;

template <typename Array>
Array read_array(Reader& reader) {
    Array array{};
    const auto bytes = reader.bytes(array.size());
    std::copy(bytes.begin(), bytes.end(), array.begin());
    return array;
}

// Travels in the clear at the head of a request, and is the private token's associated data.
std::string request_header(std::uint64_t protocol_id, std::uint64_t expiry) {
    // The view's length includes the closing zero byte, so all 13 bytes are copied.
    std::string header(kVersion);
    append(header, protocol_id);
    append(header, expiry);
    return header;
}

std::string write_private_token(const Terms& terms, Endpoint server) {
    std::string token;
    append(token, terms.client_id);
    // Signed, so that a negative timeout, which means never, survives the trip.
    append(token, static_cast<std::int32_t>(terms.timeout.count()));
    append(token, std::uint32_t{1});
    append(token, kIpv4Entry);
    // The address alone is big-endian: 0x0a000001 goes out as 0a 00 00 01, while port 0x9c40 goes
    // out as 40 9c.
    append_integer<ByteOrder::big>(token, server.address.value());
    append(token, server.port);
    token.append(terms.client_to_server_key.begin(), terms.client_to_server_key.end());
    token.append(terms.server_to_client_key.begin(), terms.server_to_client_key.end());
    token += terms.user_data;
    // With 256 bytes of user data the fields take 343 bytes, and zeros fill the other 665, so the
    // length does not depend on the contents.
    token.resize(kPrivateTokenSize);
    return token;
}

std::optional<std::vector<Endpoint>> read_servers(Reader& reader) {
    const auto count = reader.integer<std::uint32_t>();
    if (count < 1 || count > kMaxServers) return std::nullopt;
    std::vector<Endpoint> servers;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto type = reader.integer<std::uint8_t>();
        if (type == kIpv4Entry) {
            const Ipv4 address(ByteReader<ByteOrder::big>(reader.bytes(4)).integer<std::uint32_t>());
            servers.push_back({address, reader.integer<std::uint16_t>()});
        } else if (type == kIpv6Entry) {
            // Read and thrown away, so that the reader stands at the next entry. A token with IPv6
            // entries only gives an empty list, not a failure.
            reader.bytes(kIpv6EndpointSize);
        } else {
            // The length of an unknown entry is unknown too, so nothing after it could be found.
            return std::nullopt;
        }
    }
    return servers;
}

std::optional<Request> read_private_token(std::string_view token) {
    Reader reader(token);
    Request request;
    request.terms.client_id = reader.integer<std::uint64_t>();
    request.terms.timeout = std::chrono::seconds(reader.integer<std::int32_t>());
    auto servers = read_servers(reader);
    request.terms.client_to_server_key = read_array<Key>(reader);
    request.terms.server_to_client_key = read_array<Key>(reader);
    request.terms.user_data = reader.bytes(kUserDataSize);
    // Failures of the reads above are gathered here, so no field may be relied on earlier.
    if (!servers || !reader.ok()) return std::nullopt;
    request.servers = std::move(*servers);
    return request;
}

std::string write_request(const Terms& terms, Endpoint server, std::uint64_t expiry,
                          const NetcodeCredentials& credentials) {
    const auto header = request_header(credentials.protocol_id, expiry);
    const auto nonce = random_nonce();
    std::string request = kRequestPrefix + header;
    request.append(nonce.begin(), nonce.end());
    // The header goes out in the clear and again into the seal, so a request with an altered
    // expiry does not open.
    return request + seal(write_private_token(terms, server), header, nonce, credentials.private_key);
}

}  // namespace

std::optional<Request> read_request(std::string_view datagram, const NetcodeCredentials& credentials,
                                    std::int64_t now_seconds) {
    // The size comes first: front() needs a byte, and the tag is later cut out at a fixed
    // position.
    if (datagram.size() != kRequestSize || datagram.front() != kRequestPrefix) return std::nullopt;
    Reader reader(datagram.substr(1));
    if (reader.bytes(kVersion.size()) != kVersion) return std::nullopt;
    if (reader.integer<std::uint64_t>() != credentials.protocol_id) return std::nullopt;
    const auto expiry = reader.integer<std::uint64_t>();
    // A token is already dead in the second of its expiry: 1000 passes at 999 but not at 1000.
    if (expiry <= static_cast<std::uint64_t>(now_seconds)) return std::nullopt;

    const auto nonce = read_array<RandomNonce>(reader);
    const auto token =
        unseal(reader.rest(), request_header(credentials.protocol_id, expiry), nonce, credentials.private_key);
    if (!token) return std::nullopt;
    auto request = read_private_token(*token);
    if (!request) return std::nullopt;
    request->expiry = expiry;
    // The seal ends with its tag, so the datagram's last bytes identify the token.
    request->tag = datagram.substr(kRequestSize - kTagSize);
    return request;
}

std::string write_challenge(std::uint64_t sequence, const Terms& terms, const Key& key) {
    std::string token;
    append(token, terms.client_id);
    token += terms.user_data;
    // Leaves 308 - 8 - 16 = 284 bytes: 8 of client id, 256 of user data and 20 zeros. The finished
    // body then has exactly the size that read_packet() accepts.
    token.resize(kChallengeBodySize - sizeof sequence - kTagSize);

    std::string body;
    append(body, sequence);
    // The sequence is part of the seal, so a caller must not use one twice with the same key.
    return body + seal(token, "", sequence, key);
}

std::optional<Challenge> read_challenge(std::string_view body, const Key& key) {
    Reader reader(body);
    const auto sequence = reader.integer<std::uint64_t>();
    // A body whose clear sequence was changed does not open, so the number returned is the one the
    // server wrote.
    const auto token = unseal(reader.rest(), "", sequence, key);
    if (!token) return std::nullopt;
    return Challenge{sequence, Reader(*token).integer<std::uint64_t>()};
}

}  // namespace netcode

ConnectToken netcode_generate_connect_token(const NetcodeCredentials& credentials, Endpoint server,
                                            std::int64_t now_seconds, std::chrono::seconds lifetime,
                                            std::chrono::seconds timeout) {
    netcode::Terms terms{netcode::random_u64(), timeout, netcode::random_key(), netcode::random_key(),
                         random_bytes(netcode::kUserDataSize)};
    // Must come before the return, which moves the terms away. Issued at 1000 with a lifetime of
    // 30, the token expires at 1030.
    auto request = netcode::write_request(terms, server, now_seconds + lifetime.count(), credentials);
    return {credentials.protocol_id, server, lifetime, std::move(terms), std::move(request)};
}

}  // namespace kelvaro
