#include "admin/certificate.h"

#include <algorithm>
#include <cstdio>

#include "common/files.h"
#include "common/lifetime.h"
#include "common/log.h"
#include "common/paths.h"
#include "common/text.h"
#include "web/replies.h"
#include "web/tls.h"
#include "web/upload.h"

namespace kelvaro {
namespace {

constexpr char kUploaded[] = "/etc/tmp_ssl_cert.pem";
// A key and a chain of a dozen certificates take less than half of this.
constexpr std::uint64_t kLongestPem = 64 * 1024;
constexpr std::string_view kBoundaries[] = {"BEGIN PRIVATE KEY", "END PRIVATE KEY", "BEGIN CERTIFICATE",
                                            "END CERTIFICATE"};

bool has_boundaries(std::string_view pem) {
    return std::all_of(std::begin(kBoundaries), std::end(kBoundaries),
                       [&](std::string_view boundary) { return contains(pem, boundary); });
}

bool install_upload() {
    const bool installed = move_file_over(kUploaded, paths::kCertificate);
    KELVARO_LOG(LOG_INFO, "rename %s to %s : %d", kUploaded, paths::kCertificate, installed ? 0 : -1);
    if (!installed) KELVARO_LOG(LOG_ERR, "remove %s : %d", kUploaded, std::remove(kUploaded));
    return installed;
}

}  // namespace

void Certificate::upload(const Request& request, Connection& connection) {
    const std::lock_guard turn(turn_);
    const Upload upload = mg_upload(request, connection, "/etc", "tmp_ssl_cert.pem", kLongestPem);
    const auto pem = upload.stored > 0 ? read_file(kUploaded) : std::nullopt;
    if (upload.too_large || (pem && (!has_boundaries(*pem) || !load_tls_context(kUploaded)))) {
        // With a file that does not load, the daemon would never start again.
        connection.send(json_reply("Not valid pem file"));
    } else if (!pem) {
        connection.send(json_reply("Unavailable to check pem cert"));
    } else if (install_upload()) {
        connection.send(json_reply("Ok"));
        KELVARO_LOG(LOG_ERR, "uploadssl");
        end_process(0);
    } else {
        connection.send(json_reply("Something wrong, plz again upload pem file!!!"));
        return;
    }
    // It holds a private key, and the flash is small.
    static_cast<void>(std::remove(kUploaded));
}

}  // namespace kelvaro
