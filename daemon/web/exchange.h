#pragma once

#include <cstdint>
#include <string>

#include "common/clock.h"
#include "common/shares.h"
#include "web/connection.h"
#include "web/request_reader.h"
#include "web/server_options.h"
#include "web/stream.h"

namespace kelvaro {

// One connection's life: the request, its handler, the reply, the close. It belongs to one thread at a time.
class Exchange final : public Connection {
public:
    Exchange(Stream stream, Ipv4 client, std::uint16_t local_port, const ServerOptions& options, Guarded<Shares>& open);

    const Stream& stream() const { return stream_; }
    Ipv4 client() const { return client_; }

    // When the present stage has taken too long.
    Instant deadline() const { return deadline_; }

    // The reply is whole, and only the client's close is awaited.
    bool has_replied() const { return stage_ == Stage::lingering; }

    // The request's head has not come whole yet: it is not being answered.
    bool awaits_request() const { return stage_ == Stage::request; }

    // Does all that can be done without waiting.
    Need advance();

    // Instead of the worker that `advance` asked for. False when it takes the worker after all.
    bool take(const Shortcut& shortcut);

    // For the worker that `advance` asked for.
    void handle(const RequestHandler& handler);

    void send(std::string_view bytes) override;
    std::size_t mg_read(char* buffer, std::size_t size) override;

private:
    enum class Stage { request, reply, lingering };

    void allow(std::chrono::milliseconds time);
    void begin_reply();
    Need read_request();
    Need refuse(int status, std::string_view reason, std::string_view detail);
    Need write_reply();
    Need flush();
    bool refill_from_file();
    bool may_have_unread_bytes() const;
    bool await(Need need) const;

    Stream stream_;
    Ipv4 client_;
    const ServerOptions& options_;
    Place place_;
    Stage stage_ = Stage::request;
    Instant deadline_;

    RequestReader reader_;
    std::uint64_t body_read_ = 0;
    bool refused_ = false;

    std::string unsent_;
    UniqueFd file_;
    std::uint64_t file_left_ = 0;
};

}  // namespace kelvaro
