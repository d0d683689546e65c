#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/address.h"
#include "common/clock.h"
#include "controller/transport/packet.h"
#include "controller/transport/token.h"
#include "controller/transport/udp_socket.h"

namespace kelvaro {

enum class NetcodeState {
    token_expired = -6,
    invalid_token = -5,
    connection_timed_out = -4,
    response_timed_out = -3,
    request_timed_out = -2,
    denied = -1,
    disconnected = 0,
    sending_request = 1,
    sending_response = 2,
    connected = 3,
};

// Connecting or connected. Every other state is final.
inline bool is_active(NetcodeState state) { return state > NetcodeState::disconnected; }

// One connection to one server; a new attempt takes a new client and a new token.
// Nothing blocks, and nothing happens between calls. One thread at a time may call.
class NetcodeClient {
public:
    // Starts connecting at the first update. Null when no socket can be had.
    static std::unique_ptr<NetcodeClient> connect(ConnectToken token, const Clock& clock);

    NetcodeClient(netcode::UdpSocket socket, ConnectToken token, const Clock& clock);
    ~NetcodeClient() { disconnect(); }

    // Reads what has arrived, notices time-outs and sends what is due. Call it about ten times a second.
    void update();

    NetcodeState state() const { return state_; }
    Endpoint server_address() const { return token_.server; }

    // False, and nothing is sent, unless connected and the payload has 1 to kMaxPayloadSize bytes.
    bool send_packet(std::string_view payload);

    // The oldest payload that an update has read, also after the connection has ended.
    std::optional<std::string> receive_packet();

    void disconnect();

private:
    bool read_socket();
    void handle(netcode::Packet packet);
    void check_deadlines();
    void send_due();
    void send(netcode::PacketType type, std::string_view body);
    void enter(NetcodeState state);

    netcode::UdpSocket socket_;
    ConnectToken token_;
    const Clock& clock_;
    NetcodeState state_;
    Instant started_;
    Instant last_heard_;
    Instant next_send_;
    std::uint64_t sequence_ = 0;
    netcode::ReplayWindow window_;
    std::string echo_;  // what we keep repeating to the server: its challenge, later its keep-alive
    std::deque<std::string> received_;
};

}  // namespace kelvaro
