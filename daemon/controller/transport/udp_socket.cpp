/*
 * Wraps a non-blocking IPv4 UDP socket that is bound once and then sends and receives whole
 * datagrams.
 */
#include "controller/transport/udp_socket.h"

#include <sys/socket.h>

#include "controller/transport/packet.h"

namespace kelvaro::netcode {

std::optional<UdpSocket> UdpSocket::open(Endpoint local, int buffer_size) {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return std::nullopt;
    for (const int buffer : {SO_SNDBUF, SO_RCVBUF}) {
        if (::setsockopt(fd.get(), SOL_SOCKET, buffer, &buffer_size, sizeof buffer_size) != 0) return std::nullopt;
    }
    sockaddr_in address = local.socket_address();
    socklen_t size = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), size) != 0) return std::nullopt;
    // Overwrites the requested address with the bound one, so that local() reports the real port
    // when 0 was asked for.
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::nullopt;
    return UdpSocket(std::move(fd), Endpoint::from(address));
}

void UdpSocket::send(Endpoint destination, std::string_view bytes) const {
    const sockaddr_in address = destination.socket_address();
    ::sendto(fd_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

std::optional<Datagram> UdpSocket::receive() const {
    // One byte more than the largest packet. A datagram of 1500 bytes is cut to 1226, which no
    // packet can have; a buffer of 1225 would make it look like a full one.
    char buffer[kMaxDatagramSize + 1];
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const ssize_t received =
        ::recvfrom(fd_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&address), &size);
    // Zero is an empty datagram, not an end, and is returned as such. Errors look the same as an
    // empty socket.
    if (received < 0) return std::nullopt;
    return Datagram{Endpoint::from(address), std::string(buffer, received)};
}

}  // namespace kelvaro::netcode
