// Authenticated encryption. A sealed text is the cipher text followed by its tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "controller/transport/protocol.h"

namespace kelvaro::netcode {

inline constexpr std::size_t kTagSize = 16;

using RandomNonce = std::array<unsigned char, 24>;

Key random_key();
RandomNonce random_nonce();
std::uint64_t random_u64();

// ChaCha20-Poly1305. Sealing twice with one key and sequence breaks the cipher.
std::string seal(std::string_view plain, std::string_view associated, std::uint64_t sequence, const Key& key);
std::optional<std::string> unseal(std::string_view sealed, std::string_view associated, std::uint64_t sequence,
                                  const Key& key);

// XChaCha20-Poly1305, for the key that a whole site shares and so cannot count for.
std::string seal(std::string_view plain, std::string_view associated, const RandomNonce& nonce, const Key& key);
std::optional<std::string> unseal(std::string_view sealed, std::string_view associated, const RandomNonce& nonce,
                                  const Key& key);

}  // namespace kelvaro::netcode
