#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/address.h"
#include "controller/transport/token.h"

namespace kelvaro::netcode {

// Requests travel in the clear, so anyone can send one again. This ties each token to the source that showed it first
// and to a single connection, until it expires.
class TokenHistory {
public:
    // Records a token that is new. False for one that came from elsewhere before, or is spent.
    bool admit(const Request& request, Endpoint source, std::int64_t now_seconds);

    void spend(const std::string& tag);

private:
    struct Record {
        std::string tag;
        std::uint64_t expiry;
        Endpoint source;
        bool spent;
    };

    Record* find(const std::string& tag);
    void make_room(std::int64_t now_seconds);

    std::vector<Record> records_;  // oldest first
};

}  // namespace kelvaro::netcode
