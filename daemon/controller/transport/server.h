#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/clock.h"
#include "controller/transport/packet.h"
#include "controller/transport/token.h"
#include "controller/transport/token_history.h"
#include "controller/transport/udp_socket.h"

namespace kelvaro {

inline constexpr std::size_t kServerSlots = 600;

// Accepts clients that know the site's key. It keeps nothing for a sender that does not, and never answers one.
// Nothing blocks, and nothing happens between calls. One thread at a time may call.
class NetcodeServer {
public:
    struct Peer {
        std::size_t slot;
        Endpoint address;
    };

    struct Received {
        Peer sender;
        std::string payload;
    };

    // Clients' tokens must name exactly this address. Null when it cannot be bound.
    static std::unique_ptr<NetcodeServer> open(Endpoint address, const NetcodeCredentials& credentials,
                                               const Clock& clock, std::size_t slots = kServerSlots);

    NetcodeServer(netcode::UdpSocket socket, const NetcodeCredentials& credentials, const Clock& clock,
                  std::size_t slots);
    // Tells every client.
    ~NetcodeServer();

    // Reads what has arrived, notices time-outs and sends what is due, for all slots. Call it several times a second.
    void update();

    Endpoint address() const { return socket_.local(); }

    // The connected clients, by rising slot.
    std::vector<Peer> clients() const;

    // False, and nothing is sent, unless the slot has a client and the payload 1 to kMaxPayloadSize bytes.
    bool send_packet(std::size_t slot, std::string_view payload);

    // The oldest payload that an update has read, from whichever slot, also when its sender has left since.
    std::optional<Received> receive_packet();

private:
    // A source whose token we have accepted. It gets a slot by answering a challenge.
    struct Link {
        Endpoint source;
        netcode::Terms terms;
        std::string token_tag;
        std::uint64_t first_challenge = 0;
        Instant last_heard;
        Instant next_send;
        std::optional<std::size_t> slot;
        bool confirmed = false;  // the client has shown that it knows it is connected
        std::uint64_t sequence = 0;
        netcode::ReplayWindow window;
    };

    bool read_socket();
    void handle_request(const netcode::Datagram& datagram);
    void handle_packet(const netcode::Datagram& datagram);
    void handle_response(Link& link, std::string_view body);
    bool bind(Endpoint source, const netcode::Request& request);
    void drop(const Link& link);
    void drop_silent_links();

    bool has_client(std::uint64_t client_id) const;
    std::optional<std::size_t> free_slot() const;

    void send(Link& link, netcode::PacketType type, std::string_view body);
    void send_keep_alive(Link& link);
    void send_handshake(Endpoint destination, const netcode::Terms& terms, netcode::PacketType type,
                        std::string_view body);

    netcode::UdpSocket socket_;
    NetcodeCredentials credentials_;
    const Clock& clock_;
    netcode::Key challenge_key_;
    std::uint64_t challenge_sequence_ = 0;
    std::uint64_t handshake_sequence_;
    netcode::TokenHistory tokens_;
    std::map<Endpoint, Link> links_;
    std::vector<Link*> slots_;  // into links_; null when free
    std::deque<Received> received_;
};

}  // namespace kelvaro
