#include "web/tls.h"

#include <openssl/err.h>

namespace kelvaro {

TlsContext load_tls_context(const std::string& pem_path) {
    TlsContext owner(SSL_CTX_new(TLS_server_method()));
    SSL_CTX* const context = owner.get();
    if (!context) return nullptr;

    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_mode(context,
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    // Otherwise a client that sends nothing but protocol messages could keep one read going for ever.
    SSL_CTX_clear_mode(context, SSL_MODE_AUTO_RETRY);
    // Tickets resume a session without our keeping anything for a stranger.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    // Otherwise an encrypted key would have the library ask at the terminal.
    SSL_CTX_set_default_passwd_cb(context, [](char*, int, int, void*) { return 0; });

    const bool usable = SSL_CTX_use_certificate_chain_file(context, pem_path.c_str()) == 1 &&
                        SSL_CTX_use_PrivateKey_file(context, pem_path.c_str(), SSL_FILETYPE_PEM) == 1 &&
                        SSL_CTX_check_private_key(context) == 1;
    ERR_clear_error();
    return usable ? std::move(owner) : nullptr;
}

}  // namespace kelvaro
