#include "common/release.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>

#include "common/crypto.h"
#include "common/encoding.h"
#include "common/files.h"
#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::size_t kBoardLimit = 63;
constexpr std::size_t kTemplateLimit = 159;

std::string read_board_name(const std::string& path) {
    std::string name = read_first_line(path, kBoardLimit).value_or("unknow");
    if (const auto comma = name.find(','); comma != std::string::npos) name[comma] = '_';
    return name;
}

// None unless the template has exactly one "%s" for each value.
std::optional<std::string> fill_template(std::string_view rest, std::initializer_list<std::string_view> values) {
    std::string url;
    for (const auto value : values) {
        const auto place = rest.find("%s");
        if (place == std::string_view::npos) return std::nullopt;
        url.append(rest.substr(0, place)).append(value);
        rest.remove_prefix(place + 2);
    }
    if (contains(rest, "%s")) return std::nullopt;
    return url.append(rest);
}

bool is_lower_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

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

std::optional<std::string> release_url(const UpdateFiles& files, std::string_view version, std::string_view extension) {
    const auto url_template = read_first_line(files.url_template, kTemplateLimit);
    if (!url_template) return std::nullopt;
    return fill_template(*url_template, {version, read_board_name(files.board_name), extension});
}

std::optional<std::string> release_manifest(std::string_view version, std::string_view image) {
    if (sodium_init() < 0) return std::nullopt;
    std::string digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(image.data()), image.size());
    return str_format("version %.*s\nsha256 %s\n", static_cast<int>(version.size()), version.data(),
                      to_hex(digest).c_str());
}

bool is_manifest_of(std::string_view manifest, std::string_view version) {
    const std::string head = str_format("version %.*s\nsha256 ", static_cast<int>(version.size()), version.data());
    if (!starts_with(manifest, head)) return false;
    const std::string_view digest = manifest.substr(head.size());
    return digest.size() == 2 * crypto_hash_sha256_BYTES + 1 && digest.back() == '\n' &&
           is_lower_hex(digest.substr(0, digest.size() - 1));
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

std::string refusal_of(std::string_view version, std::string_view digest_file, std::string_view signature_file) {
    return str_format("%.*s %s %s", static_cast<int>(version.size()), version.data(),
                      to_hex(md5({digest_file})).c_str(), to_hex(md5({signature_file})).c_str());
}

}  // namespace kelvaro
