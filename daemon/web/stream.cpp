#include "web/stream.h"

#include <openssl/err.h>
#include <sys/socket.h>

#include <cerrno>

namespace kelvaro {
namespace {

Transfer socket_result(ssize_t count, Need when_blocked) {
    if (count > 0) return {static_cast<std::size_t>(count)};
    return {0, count < 0 && (errno == EAGAIN || errno == EINTR) ? when_blocked : Need::closing};
}

}  // namespace

Stream::Stream(UniqueFd socket, TlsSession tls) : socket_(std::move(socket)), tls_(std::move(tls)) {
    if (!tls_) return;
    SSL_set_fd(tls_.get(), fd());
    SSL_set_accept_state(tls_.get());
}

Transfer Stream::read(char* buffer, std::size_t size) {
    if (!tls_) return socket_result(::recv(fd(), buffer, size, 0), Need::readable);
    ERR_clear_error();
    return tls_result(SSL_read(tls_.get(), buffer, static_cast<int>(size)));
}

Transfer Stream::write(std::string_view bytes) {
    if (!tls_) return socket_result(::send(fd(), bytes.data(), bytes.size(), 0), Need::writable);
    ERR_clear_error();
    return tls_result(SSL_write(tls_.get(), bytes.data(), static_cast<int>(bytes.size())));
}

Need Stream::end_output() {
    if (tls_) {
        // Many replies have no Content-Length, and without this notice a client must take them for cut short.
        ERR_clear_error();
        const int result = SSL_shutdown(tls_.get());
        if (result < 0) return tls_result(result).need;
    }
    ::shutdown(fd(), SHUT_WR);
    return Need::nothing;
}

Need Stream::discard() {
    char bytes[16384];
    const Need need = socket_result(::recv(fd(), bytes, sizeof bytes, 0), Need::readable).need;
    return need == Need::closing ? need : Need::readable;
}

Transfer Stream::tls_result(int result) const {
    switch (SSL_get_error(tls_.get(), result)) {
        case SSL_ERROR_NONE: return {static_cast<std::size_t>(result)};
        case SSL_ERROR_WANT_READ: return {0, Need::readable};
        case SSL_ERROR_WANT_WRITE: return {0, Need::writable};
        default: return {0, Need::closing};
    }
}

}  // namespace kelvaro
