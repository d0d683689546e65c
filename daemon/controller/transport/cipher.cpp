#include "controller/transport/cipher.h"

#include <sodium.h>

namespace kelvaro::netcode {
namespace {

// The protocol does not say where the sequence sits in the 12-byte nonce; this is the place that RFC 8439 gives it.
constexpr std::size_t kSequenceOffset = 4;

using Encrypt = decltype(crypto_aead_chacha20poly1305_ietf_encrypt);
using Decrypt = decltype(crypto_aead_chacha20poly1305_ietf_decrypt);

const unsigned char* input(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }
unsigned char* output(std::string& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

template <typename T>
T random_value() {
    T value;
    randombytes_buf(&value, sizeof value);
    return value;
}

std::string sequence_nonce(std::uint64_t sequence) {
    std::string nonce(kSequenceOffset, '\0');
    append(nonce, sequence);
    nonce.resize(crypto_aead_chacha20poly1305_ietf_NPUBBYTES);
    return nonce;
}

std::string seal_with(Encrypt& encrypt, std::string_view plain, std::string_view associated, const unsigned char* nonce,
                      const Key& key) {
    std::string sealed(plain.size() + kTagSize, '\0');
    encrypt(output(sealed), nullptr, input(plain), plain.size(), input(associated), associated.size(), nullptr, nonce,
            key.data());
    return sealed;
}

std::optional<std::string> unseal_with(Decrypt& decrypt, std::string_view sealed, std::string_view associated,
                                       const unsigned char* nonce, const Key& key) {
    if (sealed.size() < kTagSize) return std::nullopt;
    std::string plain(sealed.size() - kTagSize, '\0');
    if (decrypt(output(plain), nullptr, nullptr, input(sealed), sealed.size(), input(associated), associated.size(),
                nonce, key.data()) != 0) {
        return std::nullopt;
    }
    return plain;
}

}  // namespace

Key random_key() { return random_value<Key>(); }
RandomNonce random_nonce() { return random_value<RandomNonce>(); }
std::uint64_t random_u64() { return random_value<std::uint64_t>(); }

std::string seal(std::string_view plain, std::string_view associated, std::uint64_t sequence, const Key& key) {
    const auto nonce = sequence_nonce(sequence);
    return seal_with(crypto_aead_chacha20poly1305_ietf_encrypt, plain, associated, input(nonce), key);
}

std::optional<std::string> unseal(std::string_view sealed, std::string_view associated, std::uint64_t sequence,
                                  const Key& key) {
    const auto nonce = sequence_nonce(sequence);
    return unseal_with(crypto_aead_chacha20poly1305_ietf_decrypt, sealed, associated, input(nonce), key);
}

std::string seal(std::string_view plain, std::string_view associated, const RandomNonce& nonce, const Key& key) {
    return seal_with(crypto_aead_xchacha20poly1305_ietf_encrypt, plain, associated, nonce.data(), key);
}

std::optional<std::string> unseal(std::string_view sealed, std::string_view associated, const RandomNonce& nonce,
                                  const Key& key) {
    return unseal_with(crypto_aead_xchacha20poly1305_ietf_decrypt, sealed, associated, nonce.data(), key);
}

}  // namespace kelvaro::netcode
