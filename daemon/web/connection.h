// What a request handler sees of the web server.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/request.h"

namespace kelvaro {

// It carries one request, and closes after the handler has returned.
class Connection {
public:
    virtual ~Connection() = default;

    // Never waits for the client. What the socket takes is on its way when this returns, which a short reply always
    // is; the server sends the rest after the handler has returned.
    virtual void send(std::string_view bytes) = 0;

    // The body's next bytes, never past its Content-Length; 0 at its end, or when the client has left or stalled.
    // This waits for the client, so call it only for one who has proved who they are.
    virtual std::size_t mg_read(char* buffer, std::size_t size) = 0;
};

enum class Handling {
    handled,     // the reply is what was sent, which may be nothing
    not_handled  // the server answers with the file that the path names, or with its error reply
};

// Called by several worker threads at once.
using RequestHandler = std::function<Handling(const Request&, Connection&)>;

// Asked first, by the thread that serves every connection, so it must not wait for anything. It gives the whole reply,
// or none for a request that goes to the handler.
using Shortcut = std::function<std::optional<std::string>(const Request&)>;

}  // namespace kelvaro
