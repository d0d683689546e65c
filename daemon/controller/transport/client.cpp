#include "controller/transport/client.h"

namespace kelvaro {
namespace {

using netcode::PacketType;

constexpr int kSocketBufferSize = 256 * 1024;
constexpr std::size_t kMaxQueuedPayloads = 64;

NetcodeState after_timeout(NetcodeState state) {
    switch (state) {
        case NetcodeState::sending_request: return NetcodeState::request_timed_out;
        case NetcodeState::sending_response: return NetcodeState::response_timed_out;
        default: return NetcodeState::connection_timed_out;
    }
}

}  // namespace

std::unique_ptr<NetcodeClient> NetcodeClient::connect(ConnectToken token, const Clock& clock) {
    auto socket = netcode::UdpSocket::open(Endpoint{}, kSocketBufferSize);
    if (!socket) return nullptr;
    return std::make_unique<NetcodeClient>(std::move(*socket), std::move(token), clock);
}

NetcodeClient::NetcodeClient(netcode::UdpSocket socket, ConnectToken token, const Clock& clock)
    : socket_(std::move(socket)),
      token_(std::move(token)),
      clock_(clock),
      state_(token_.lifetime.count() < 0 ? NetcodeState::invalid_token : NetcodeState::sending_request),
      started_(clock.now()),
      last_heard_(started_),
      next_send_(started_) {}

void NetcodeClient::update() {
    if (!is_active(state_)) return;
    const bool had_room = read_socket();
    if (had_room && is_active(state_)) check_deadlines();
    if (is_active(state_)) send_due();
}

bool NetcodeClient::send_packet(std::string_view payload) {
    if (state_ != NetcodeState::connected || !netcode::fits_payload(payload.size())) return false;
    send(PacketType::payload, payload);
    return true;
}

std::optional<std::string> NetcodeClient::receive_packet() {
    if (received_.empty()) return std::nullopt;
    auto payload = std::move(received_.front());
    received_.pop_front();
    return payload;
}

void NetcodeClient::disconnect() {
    // Once a response is out, the server may hold a slot for us without our knowing.
    if (state_ >= NetcodeState::sending_response) {
        for (int i = 0; i < netcode::kDisconnectCopies; ++i) send(PacketType::disconnect, "");
    }
    if (is_active(state_)) state_ = NetcodeState::disconnected;
}

// False when the queue is full. The rest then waits in the socket, and the server's silence is our own doing.
bool NetcodeClient::read_socket() {
    for (int i = 0; i < netcode::kMaxDatagramsPerUpdate; ++i) {
        if (received_.size() >= kMaxQueuedPayloads) return false;
        const auto datagram = socket_.receive();
        if (!datagram) break;
        if (datagram->source != token_.server) continue;
        auto packet =
            netcode::read_packet(datagram->bytes, token_.protocol_id, token_.terms.server_to_client_key, window_);
        if (packet) handle(std::move(*packet));
    }
    return true;
}

void NetcodeClient::handle(netcode::Packet packet) {
    if (state_ == NetcodeState::connected) {
        if (packet.type == PacketType::keep_alive || packet.type == PacketType::payload) last_heard_ = clock_.now();
        if (packet.type == PacketType::payload) received_.push_back(std::move(packet.body));
        if (packet.type == PacketType::disconnect) state_ = NetcodeState::disconnected;
    } else if (is_active(state_) && packet.type == PacketType::denied) {
        state_ = NetcodeState::denied;
    } else if (state_ == NetcodeState::sending_request && packet.type == PacketType::challenge) {
        echo_ = std::move(packet.body);
        enter(NetcodeState::sending_response);
    } else if (state_ == NetcodeState::sending_response && packet.type == PacketType::keep_alive) {
        echo_ = std::move(packet.body);
        enter(NetcodeState::connected);
    }
}

void NetcodeClient::check_deadlines() {
    const Instant now = clock_.now();
    if (state_ != NetcodeState::connected && now - started_ > token_.lifetime) {
        state_ = NetcodeState::token_expired;
    } else if (token_.terms.timed_out(last_heard_, now)) {
        state_ = after_timeout(state_);
    }
}

void NetcodeClient::send_due() {
    if (clock_.now() < next_send_) return;
    if (state_ == NetcodeState::sending_request) {
        socket_.send(token_.server, token_.request);
        next_send_ = clock_.now() + netcode::kSendInterval;
    } else {
        send(state_ == NetcodeState::connected ? PacketType::keep_alive : PacketType::response, echo_);
    }
}

void NetcodeClient::send(PacketType type, std::string_view body) {
    socket_.send(token_.server,
                 netcode::write_packet(type, body, sequence_++, token_.protocol_id, token_.terms.client_to_server_key));
    next_send_ = clock_.now() + netcode::kSendInterval;
}

void NetcodeClient::enter(NetcodeState state) {
    state_ = state;
    last_heard_ = next_send_ = clock_.now();
}

}  // namespace kelvaro
