#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

// What the publisher signs for a release: the version it is offered as, and the SHA-256 digest of its image, as
//   version 1.0.23
//   sha256 <64 lower-case hexadecimal digits>
// each line ended by a line feed. A signature of the image alone would let an old release pass for any newer version.
// None when libsodium cannot start.
std::optional<std::string> release_manifest(std::string_view version, std::string_view image);

// `unreadable` says nothing of the message: the signature file is cut or is no signature at all (an error page served
// in its place), the key file is missing or damaged, or libsodium cannot start.
enum class SignatureCheck { valid, invalid, unreadable };

// Checks a detached Ed25519 signature. The signature and the key are whole files as signify and usign write them.
SignatureCheck verify_signature(std::string_view message, std::string_view signature_file,
                                std::string_view public_key_file);

}  // namespace kelvaro
