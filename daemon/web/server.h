#pragma once

#include <memory>

#include "web/connection.h"
#include "web/server_options.h"

namespace kelvaro {

// An HTTP and HTTPS server for strangers, one request a connection. One thread does all the waiting for clients, so
// a worker gets only a request that has come whole, and is free again as soon as the handler returns.
class WebServer {
public:
    // Null when a port cannot be had or the certificate does not load. From here on the process ignores SIGPIPE.
    static std::unique_ptr<WebServer> mg_start(RequestHandler handler, ServerOptions options, Shortcut shortcut = {});

    // Waits for the handlers that are running.
    virtual ~WebServer() = default;

    // The port of the options' listener with this index: the kernel's choice where they said 0.
    virtual std::uint16_t port(std::size_t listener) const = 0;
};

}  // namespace kelvaro
