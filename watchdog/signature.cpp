#include "watchdog/signature.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>

#include "common/encoding.h"
#include "common/text.h"

namespace kelvaro {
namespace {

// Both kinds of file begin with "Ed" and the eight bytes that name the key.
constexpr std::size_t kHeadSize = 10;

template <std::size_t body_size>
using Record = std::array<unsigned char, kHeadSize + body_size>;

// A file is a comment line and then a line of base64.
template <std::size_t body_size>
std::optional<Record<body_size>> parse(std::string_view file) {
    const auto comment_end = file.find('\n');
    if (!starts_with(file, "untrusted comment: ") || comment_end == std::string_view::npos) return std::nullopt;
    const std::string_view digits = file.substr(comment_end + 1);

    Record<body_size> record{};
    std::size_t size = 0;
    const int error = sodium_base642bin(record.data(), record.size(), digits.data(), digits.size(), "\n", &size,
                                        nullptr, sodium_base64_VARIANT_ORIGINAL);
    if (error != 0 || size != record.size() || record[0] != 'E' || record[1] != 'd') return std::nullopt;
    return record;
}

}  // namespace

std::optional<std::string> release_manifest(std::string_view version, std::string_view image) {
    if (sodium_init() < 0) return std::nullopt;
    std::string digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(image.data()), image.size());
    return str_format("version %.*s\nsha256 %s\n", static_cast<int>(version.size()), version.data(),
                      to_hex(digest).c_str());
}

SignatureCheck verify_signature(std::string_view message, std::string_view signature_file,
                                std::string_view public_key_file) {
    const auto signature = parse<crypto_sign_ed25519_BYTES>(signature_file);
    const auto key = parse<crypto_sign_ed25519_PUBLICKEYBYTES>(public_key_file);
    if (!signature || !key || sodium_init() < 0) return SignatureCheck::unreadable;
    // A signature made with another key is well formed, and fails as surely as a forged one.
    if (!std::equal(key->begin(), key->begin() + kHeadSize, signature->begin())) return SignatureCheck::invalid;

    const auto* const bytes = reinterpret_cast<const unsigned char*>(message.data());
    const int verified =
        crypto_sign_ed25519_verify_detached(&(*signature)[kHeadSize], bytes, message.size(), &(*key)[kHeadSize]);
    return verified == 0 ? SignatureCheck::valid : SignatureCheck::invalid;
}

}  // namespace kelvaro
