#include "controller/peer_server.h"

#include "controller/probes.h"

namespace kelvaro {

using namespace std::chrono_literals;

void PeerServer::kctrl_server_thread(const Receiver& receive) {
    while (!open()) clock_.pause(1s);
    for (;;) {
        while (const auto received = next_payload()) receive(received->sender.address, payload_text(received->payload));
        clock_.pause(200ms);
    }
}

void PeerServer::update() {
    if (const auto server = server_.lock(); *server) (*server)->update();
}

void PeerServer::send_to(Endpoint peer, std::string_view text) {
    send_where(text, [&](Endpoint address) { return address == peer; });
}

void PeerServer::kctrl_server_send_to_ip(Ipv4 ip, std::string_view text) {
    send_where(text, [&](Endpoint address) { return address.address == ip; });
}

void PeerServer::kctrl_server_broadcast_except(std::string_view text, std::optional<Endpoint> skipped) {
    send_where(text, [&](Endpoint address) { return address != skipped; });
}

bool PeerServer::open() {
    const auto wan = kctrl_find_local_ip();
    const auto server = server_.lock();
    if (wan) *server = links_.kctrl_server_open(wan->ip);
    return *server != nullptr;
}

std::optional<NetcodeServer::Received> PeerServer::next_payload() {
    const auto server = server_.lock();
    (*server)->update();
    return (*server)->receive_packet();
}

void PeerServer::send_where(std::string_view text, const std::function<bool(Endpoint)>& wanted) {
    const std::string payload = payload_of(text);
    const auto server = server_.lock();
    if (!*server) return;
    for (const auto& peer : (*server)->clients()) {
        if (wanted(peer.address)) (*server)->send_packet(peer.slot, payload);
    }
}

}  // namespace kelvaro
