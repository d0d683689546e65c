/*
 * Takes a client from its sealed request to a slot. An accepted request makes a link and earns a
 * challenge, the echoed challenge gives the link a slot, and after that keep-alives and payloads
 * keep it alive. update() drives the reading, the time-outs and the keep-alives, while payloads
 * queue until receive_packet() takes them. Links live in a map by source address and slots_ points
 * into it, so a link with a slot must leave through drop().
 */
#include "controller/transport/server.h"

#include <algorithm>

#include "controller/transport/cipher.h"

namespace kelvaro {
namespace {

using netcode::PacketType;

constexpr int kSocketBufferSize = 4 * 1024 * 1024;
// Tested before each datagram, which adds one payload at most, so the queue never grows past this.
constexpr std::size_t kMaxQueuedPayloads = 256;
// Leaves room for as many handshakes as there are slots.
constexpr std::size_t kMaxLinks = 2 * kServerSlots;

// Challenges and denials use the key that the connection will count from 0 with, so they count from far above. The
// random part keeps a restarted server, shown the same token, from repeating itself.
std::uint64_t first_handshake_sequence() { return std::uint64_t{1} << 63 | netcode::random_u64() >> 2; }

}  // namespace

std::unique_ptr<NetcodeServer> NetcodeServer::open(Endpoint address, const NetcodeCredentials& credentials,
                                                   const Clock& clock, std::size_t slots) {
    auto socket = netcode::UdpSocket::open(address, kSocketBufferSize);
    if (!socket) return nullptr;
    return std::make_unique<NetcodeServer>(std::move(*socket), credentials, clock, slots);
}

// All slots start as null pointers. The challenge key is drawn anew for each server, so a
// challenge sealed by an earlier one does not open here.
NetcodeServer::NetcodeServer(netcode::UdpSocket socket, const NetcodeCredentials& credentials, const Clock& clock,
                             std::size_t slots)
    : socket_(std::move(socket)),
      credentials_(credentials),
      clock_(clock),
      challenge_key_(netcode::random_key()),
      handshake_sequence_(first_handshake_sequence()),
      slots_(slots) {}

NetcodeServer::~NetcodeServer() {
    for (Link* link : slots_) {
        if (!link) continue;
        // Each copy takes a sequence of its own, so none looks like a replay of another.
        for (int i = 0; i < netcode::kDisconnectCopies; ++i) send(*link, PacketType::disconnect, "");
    }
}

void NetcodeServer::update() {
    const bool had_room = read_socket();
    if (had_room) drop_silent_links();
    const Instant now = clock_.now();
    for (auto& entry : links_) {
        Link& link = entry.second;
        // Every send() on the link moves next_send, so this fills gaps only. After a payload at 60
        // ms, the next keep-alive is due at 160 ms.
        if (link.slot && now >= link.next_send) send_keep_alive(link);
    }
}

std::vector<NetcodeServer::Peer> NetcodeServer::clients() const {
    std::vector<Peer> peers;
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot]) peers.push_back({slot, slots_[slot]->source});
    }
    return peers;
}

bool NetcodeServer::send_packet(std::size_t slot, std::string_view payload) {
    if (slot >= slots_.size() || !slots_[slot] || !netcode::fits_payload(payload.size())) return false;
    Link& link = *slots_[slot];
    // A client throws payloads away until a keep-alive has told it that it is connected.
    if (!link.confirmed) send_keep_alive(link);
    send(link, PacketType::payload, payload);
    return true;
}

std::optional<NetcodeServer::Received> NetcodeServer::receive_packet() {
    if (received_.empty()) return std::nullopt;
    auto received = std::move(received_.front());
    received_.pop_front();
    return received;
}

// False when the queue is full. The rest then waits in the socket, and the clients' silence is our own doing.
bool NetcodeServer::read_socket() {
    for (int i = 0; i < netcode::kMaxDatagramsPerUpdate; ++i) {
        // The queue is tested before the socket is read, because a datagram once taken out cannot
        // be put back.
        if (received_.size() >= kMaxQueuedPayloads) return false;
        const auto datagram = socket_.receive();
        if (!datagram) break;
        // No other valid packet starts with 0, since the high bits of its prefix give a sequence
        // length of at least 1.
        if (!datagram->bytes.empty() && datagram->bytes.front() == netcode::kRequestPrefix) {
            handle_request(*datagram);
        } else {
            handle_packet(*datagram);
        }
    }
    return true;
}

void NetcodeServer::handle_request(const netcode::Datagram& datagram) {
    const Endpoint source = datagram.source;
    const std::int64_t now_seconds = clock_.now_seconds();
    const auto request = netcode::read_request(datagram.bytes, credentials_, now_seconds);
    // A token made with the same key for another server ends here.
    if (!request || std::count(request->servers.begin(), request->servers.end(), address()) == 0) return;
    const auto known = links_.find(source);
    // Comes before admit(), which records new tokens, so a request from a connected source or
    // client leaves no trace.
    if ((known != links_.end() && known->second.slot) || has_client(request->terms.client_id)) return;
    if (!tokens_.admit(*request, source, now_seconds)) return;

    // A denial makes no link and does not spend the token, so the same source may try again with
    // it until it expires.
    if (!free_slot()) {
        send_handshake(source, request->terms, PacketType::denied, "");
    } else if (bind(source, *request)) {
        send_handshake(source, request->terms, PacketType::challenge,
                       netcode::write_challenge(challenge_sequence_++, request->terms, challenge_key_));
    }
}

void NetcodeServer::handle_packet(const netcode::Datagram& datagram) {
    const auto found = links_.find(datagram.source);
    // Without a link there is no key to open the packet with.
    if (found == links_.end()) return;
    Link& link = found->second;
    auto packet =
        netcode::read_packet(datagram.bytes, credentials_.protocol_id, link.terms.client_to_server_key, link.window);
    if (!packet) return;

    // Before it has a slot, a link can only answer its challenge. Afterwards a repeated response
    // is ignored, and the regular keep-alives tell the client that it got in.
    if (!link.slot) {
        if (packet->type == PacketType::response) handle_response(link, packet->body);
    } else if (packet->type == PacketType::disconnect) {
        // This erases the link, so the reference must not be used afterwards.
        drop(link);
    } else if (packet->type == PacketType::keep_alive || packet->type == PacketType::payload) {
        link.last_heard = clock_.now();
        link.confirmed = true;
        if (packet->type == PacketType::payload) {
            received_.push_back({{*link.slot, link.source}, std::move(packet->body)});
        }
    }
}

void NetcodeServer::handle_response(Link& link, std::string_view body) {
    const auto challenge = netcode::read_challenge(body, challenge_key_);
    // Two sources may hold challenges for the same client id, because handle_request() looks only
    // at clients with slots. The first to respond wins.
    if (!challenge || challenge->client_id != link.terms.client_id || has_client(challenge->client_id)) return;
    // A recorded handshake must fail even when its token is forgotten and valid again, as after the clock was set back.
    if (challenge->sequence < link.first_challenge) return;

    // The slot that was free when the challenge went out may be taken by now. The link then stays
    // without one and can respond again until it times out.
    link.slot = free_slot();
    if (!link.slot) {
        send_handshake(link.source, link.terms, PacketType::denied, "");
        return;
    }
    slots_[*link.slot] = &link;
    link.last_heard = clock_.now();
    // Spent only now, so that a client whose challenge was lost could repeat its request.
    tokens_.spend(link.token_tag);
    send_keep_alive(link);
}

bool NetcodeServer::bind(Endpoint source, const netcode::Request& request) {
    // A known source needs no new entry, so it passes even when the map is full.
    if (links_.size() >= kMaxLinks && links_.count(source) == 0) return false;
    Link& link = links_[source];
    // A new token brings new keys, so the window and the sequence start over with it. A repeated
    // one keeps both, as well as first_challenge: with the counter at 7 that becomes 7, the first
    // challenge carries 7 and a later one more, and a response to either passes. handle_request()
    // has turned away links with slots, so slots_ never points at a link replaced here.
    if (link.token_tag != request.tag) link = Link{source, request.terms, request.tag, challenge_sequence_};
    link.last_heard = clock_.now();
    return true;
}

void NetcodeServer::drop(const Link& link) {
    // The slot is cleared first, while the link can still be read; a pointer left behind would
    // dangle.
    if (link.slot) slots_[*link.slot] = nullptr;
    links_.erase(links_.find(link.source));
}

void NetcodeServer::drop_silent_links() {
    const Instant now = clock_.now();
    for (auto next = links_.begin(); next != links_.end();) {
        // Steps on before the drop, since erasing from a map invalidates only the erased entry's
        // iterator.
        const Link& link = (next++)->second;
        if (link.terms.timed_out(link.last_heard, now)) drop(link);
    }
}

bool NetcodeServer::has_client(std::uint64_t client_id) const {
    // Links still in their handshake do not count.
    return std::any_of(slots_.begin(), slots_.end(),
                       [&](const Link* link) { return link && link->terms.client_id == client_id; });
}

std::optional<std::size_t> NetcodeServer::free_slot() const {
    const auto found = std::find(slots_.begin(), slots_.end(), nullptr);
    // Gives the lowest free index: with 0 and 2 taken, 1. Clients keep their index when others
    // leave.
    if (found == slots_.end()) return std::nullopt;
    return found - slots_.begin();
}

void NetcodeServer::send(Link& link, PacketType type, std::string_view body) {
    // The counter moves with every packet, so no sequence is used twice with this link's key.
    socket_.send(link.source, netcode::write_packet(type, body, link.sequence++, credentials_.protocol_id,
                                                    link.terms.server_to_client_key));
    link.next_send = clock_.now() + netcode::kSendInterval;
}

void NetcodeServer::send_keep_alive(Link& link) {
    std::string body;
    // Two 32-bit integers make the eight bytes that body_fits() demands. Callers send this only on
    // a link with a slot.
    netcode::append(body, static_cast<std::uint32_t>(link.slot.value_or(0)));
    netcode::append(body, static_cast<std::uint32_t>(slots_.size()));
    send(link, PacketType::keep_alive, body);
}

// Takes terms instead of a link because a denial may go to a source that has none. The link's own
// sequence and next_send stay untouched.
void NetcodeServer::send_handshake(Endpoint destination, const netcode::Terms& terms, PacketType type,
                                   std::string_view body) {
    socket_.send(destination, netcode::write_packet(type, body, handshake_sequence_++, credentials_.protocol_id,
                                                    terms.server_to_client_key));
}

}  // namespace kelvaro
