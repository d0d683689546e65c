#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace kelvaro {

struct TlsDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    void operator()(SSL* session) const { SSL_free(session); }
};
using TlsContext = std::unique_ptr<SSL_CTX, TlsDeleter>;
using TlsSession = std::unique_ptr<SSL, TlsDeleter>;

// What the HTTPS listener serves with, from one PEM file. Null unless its key and certificate load and match.
TlsContext load_tls_context(const std::string& pem_path);

}  // namespace kelvaro
