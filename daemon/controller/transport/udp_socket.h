#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/address.h"
#include "common/unique_fd.h"

namespace kelvaro::netcode {

// An update reads no more than this, so that a flood cannot keep it, and the lock its caller holds, for ever.
inline constexpr int kMaxDatagramsPerUpdate = 4096;

struct Datagram {
    Endpoint source;
    std::string bytes;
};

// Never blocks.
class UdpSocket {
public:
    // With port 0 the kernel picks one. `buffer_size` is asked for in each direction.
    static std::optional<UdpSocket> open(Endpoint local, int buffer_size);

    Endpoint local() const { return local_; }

    // A datagram that cannot be sent is lost, as any other may be.
    void send(Endpoint destination, std::string_view bytes) const;

    // None when nothing is waiting. An oversized datagram is cut to a size that still fits no packet.
    std::optional<Datagram> receive() const;

private:
    UdpSocket(UniqueFd fd, Endpoint local) : fd_(std::move(fd)), local_(local) {}

    UniqueFd fd_;
    Endpoint local_;
};

}  // namespace kelvaro::netcode
