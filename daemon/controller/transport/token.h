// Connect tokens prove that a client knows the site's key; challenge tokens prove that it owns its source address.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/clock.h"
#include "controller/transport/protocol.h"

namespace kelvaro {
namespace netcode {

// What a token tells both ends about the connection that it opens.
struct Terms {
    std::uint64_t client_id = 0;
    std::chrono::seconds timeout{0};  // negative: never
    Key client_to_server_key{};
    Key server_to_client_key{};
    std::string user_data;

    bool timed_out(Instant since, Instant now) const { return timeout.count() >= 0 && now - since >= timeout; }
};

// A connection request as the server reads it.
struct Request {
    Terms terms;
    std::vector<Endpoint> servers;  // IPv6 entries are left out: none of them can be us
    std::uint64_t expiry = 0;
    std::string tag;  // of the sealed token, which it identifies
};

// None unless the datagram is a request that was sealed with these credentials and has not expired.
std::optional<Request> read_request(std::string_view datagram, const NetcodeCredentials& credentials,
                                    std::int64_t now_seconds);

struct Challenge {
    std::uint64_t sequence = 0;
    std::uint64_t client_id = 0;
};

// The body of a challenge packet, which the client's response repeats.
std::string write_challenge(std::uint64_t sequence, const Terms& terms, const Key& key);
std::optional<Challenge> read_challenge(std::string_view body, const Key& key);

}  // namespace netcode

// Good for one connection to one server. Each client issues its own, so only the request ever travels.
struct ConnectToken {
    std::uint64_t protocol_id = 0;
    Endpoint server;
    std::chrono::seconds lifetime{0};
    netcode::Terms terms;
    std::string request;
};

// The client id, the keys and the user data are fresh random bytes. The server holds `now_seconds` plus `lifetime`
// against its own wall clock; `timeout` is the silence after which either end gives up.
ConnectToken netcode_generate_connect_token(const NetcodeCredentials& credentials, Endpoint server,
                                            std::int64_t now_seconds, std::chrono::seconds lifetime,
                                            std::chrono::seconds timeout);

}  // namespace kelvaro
