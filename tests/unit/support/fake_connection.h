#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "web/connection.h"

namespace kelvaro {

// Keeps what a handler sends, and gives it `body` to read, at most `piece` bytes at a time.
class FakeConnection : public Connection {
public:
    explicit FakeConnection(std::string body = {}, std::size_t piece = std::string::npos)
        : unread(std::move(body)), piece_(piece) {}

    void send(std::string_view bytes) override { sent += bytes; }

    std::size_t mg_read(char* buffer, std::size_t size) override {
        const std::size_t count = unread.copy(buffer, std::min(size, piece_));
        unread.erase(0, count);
        return count;
    }

    std::string sent;
    std::string unread;

private:
    std::size_t piece_;
};

}  // namespace kelvaro
