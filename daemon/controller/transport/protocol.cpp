/*
 * Starts libsodium and turns a hexadecimal key into credentials.
 */
#include "controller/transport/protocol.h"

#include <sodium.h>

#include <algorithm>

#include "common/encoding.h"

namespace kelvaro {

// A repeated sodium_init() returns 1, which also counts as success.
bool netcode_init() { return sodium_init() >= 0; }

std::optional<NetcodeCredentials> NetcodeCredentials::parse(std::uint64_t protocol_id,
                                                            std::string_view private_key_hex) {
    NetcodeCredentials credentials{protocol_id};
    const auto key = from_hex(private_key_hex);
    // The copy below fills a fixed array, so the length must match exactly.
    if (!key || key->size() != credentials.private_key.size()) return std::nullopt;
    std::copy(key->begin(), key->end(), credentials.private_key.begin());
    return credentials;
}

}  // namespace kelvaro
