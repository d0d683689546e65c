#pragma once

#include <string_view>

namespace kelvaro {

// Checks a detached Ed25519 signature. The signature and the key are whole files as signify and usign write them.
bool verify_signature(std::string_view message, std::string_view signature_file, std::string_view public_key_file);

}  // namespace kelvaro
