// A published release as the daemon and the watchdog both see it: where its files lie, what its publisher signs, and
// what names it when it is refused.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/paths.h"

namespace kelvaro {

// The longest version text that a release may be published as.
inline constexpr std::size_t kVersionLimit = 31;

struct UpdateFiles {
    std::string latest_version = paths::kLatestVersion;
    std::string url_template = "/etc/sysupgrade_file.txt";
    std::string public_key = "/etc/sysupgrade_key.pub";
    std::string board_name = "/tmp/sysinfo/board_name";
    std::string image = paths::kFirmwareImage;
    std::string digest = "/tmp/firmware.md5";
    std::string signature = "/tmp/firmware.sig";
    std::string refused_version = paths::kRefusedVersion;
    std::string update_due = paths::kUpdateDue;
    std::string update_left = paths::kUpdateLeft;
};

// The URL of one of the release's files: the template's three "%s" are the version, the board's name and the file's
// extension ("bin", "md5", "sig" or "manifest"). None when the template has another number of them.
std::optional<std::string> release_url(const UpdateFiles& files, std::string_view version, std::string_view extension);

// What the publisher signs for a release: the version it is offered as, and the SHA-256 digest of its image, as
//   version 1.0.23
//   sha256 <64 lower-case hexadecimal digits>
// each line ended by a line feed. A signature of the image alone would let an old release pass for any newer version.
// None when libsodium cannot start.
std::optional<std::string> release_manifest(std::string_view version, std::string_view image);

// A published manifest that names this version and an image's digest, and nothing else.
bool is_manifest_of(std::string_view manifest, std::string_view version);

// `unreadable` says nothing of the message: the signature file is cut or is no signature at all (an error page served
// in its place), the key file is missing or damaged, or libsodium cannot start.
enum class SignatureCheck { valid, invalid, unreadable };

// Checks a detached Ed25519 signature. The signature and the key are whole files as signify and usign write them.
SignatureCheck verify_signature(std::string_view message, std::string_view signature_file,
                                std::string_view public_key_file);

// Names a refused release by its version and by what its digest and signature files held, so that a refusal holds
// for those files alone: a release published again with other files, the genuine ones after a forgery, is tried.
std::string refusal_of(std::string_view version, std::string_view digest_file, std::string_view signature_file);

}  // namespace kelvaro
