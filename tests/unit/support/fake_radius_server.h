#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/unique_fd.h"
#include "radius/options.h"
#include "radius/packet.h"

namespace kelvaro {

inline constexpr char kTestSecret[] = "xyzzy5461";

// A RADIUS server on the loopback interface that does only what the test tells it to.
class FakeRadiusServer {
public:
    using Attributes = std::vector<std::pair<Attribute, std::uint32_t>>;

    explicit FakeRadiusServer(Endpoint wanted = {Ipv4(127, 0, 0, 1), 0}) {
        sockaddr_in address = wanted.socket_address();
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
        own_ = Endpoint::from(address);
    }

    Endpoint endpoint() const { return own_; }

    // For a client of this server.
    RadiusOptions options() const {
        RadiusOptions options{own_.address, std::nullopt, own_.port, own_.port, kTestSecret, Ipv4(127, 0, 0, 1), 0};
        options.nas_id = "02-00-00-00-00-01";
        options.nas_ip = kGatewayAddress;
        options.nas_port_id = "br-lan";
        return options;
    }

    // Waits for the next packet.
    RadiusPacket receive() { return try_receive(20'000).value(); }

    // The packets that have come, oldest first.
    std::vector<RadiusPacket> drain() {
        std::vector<RadiusPacket> packets;
        while (auto packet = try_receive(20)) packets.push_back(std::move(*packet));
        return packets;
    }

    static RadiusPacket reply_to(const RadiusPacket& request, RadiusCode code, const Attributes& attributes = {}) {
        auto reply = RadiusPacket::radius_default_pack(code);
        for (const auto& [attribute, value] : attributes) reply.radius_add_attr(attribute, value);
        reply.set_id(request.id());
        reply.sign(kTestSecret, &request);
        return reply;
    }

    // To whoever sent the last packet.
    void send(const RadiusPacket& packet) const {
        const std::string& bytes = packet.bytes();
        ::sendto(socket_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_);
    }

private:
    std::optional<RadiusPacket> try_receive(int milliseconds) {
        pollfd wanted{socket_.get(), POLLIN, 0};
        if (::poll(&wanted, 1, milliseconds) != 1) return std::nullopt;
        char datagram[RadiusPacket::kMaxSize];
        socklen_t size = sizeof peer_;
        const auto length =
            ::recvfrom(socket_.get(), datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&peer_), &size);
        return RadiusPacket::parse({datagram, static_cast<std::size_t>(length)});
    }

    UniqueFd socket_{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    Endpoint own_;
    sockaddr_in peer_{};
};

}  // namespace kelvaro
