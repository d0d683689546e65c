#pragma once

#include <cstddef>
#include <string_view>

#include "common/unique_fd.h"
#include "web/tls.h"

namespace kelvaro {

// What must happen before a connection can go on.
enum class Need { nothing, readable, writable, worker, closing };

struct Transfer {
    std::size_t count = 0;
    Need need = Need::nothing;  // `nothing` exactly when bytes have moved
};

// A socket, in the clear or under TLS. No call waits; the first reads do the handshake.
class Stream {
public:
    Stream(UniqueFd socket, TlsSession tls);

    int fd() const { return socket_.get(); }
    bool has_tls() const { return tls_ != nullptr; }

    Transfer read(char* buffer, std::size_t size);
    Transfer write(std::string_view bytes);

    // Tells the client that the reply is whole. Afterwards only `discard` may be called.
    Need end_output();

    // Throws away some of what the client still sends.
    Need discard();

private:
    Transfer tls_result(int result) const;

    UniqueFd socket_;
    TlsSession tls_;
};

}  // namespace kelvaro
