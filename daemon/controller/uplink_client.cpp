#include "controller/uplink_client.h"

namespace kelvaro {

void UplinkClient::kctrl_uplink_send(std::string_view text) {
    if (const auto client = client_.lock(); *client) (*client)->send_packet(payload_of(text));
}

std::optional<NetcodeState> UplinkClient::state() const {
    const auto client = client_.lock();
    return *client ? std::optional((*client)->state()) : std::nullopt;
}

std::optional<Endpoint> UplinkClient::server_address() const {
    const auto client = client_.lock();
    return *client ? std::optional((*client)->server_address()) : std::nullopt;
}

void UplinkClient::open(Endpoint server) { *client_.lock() = links_.kctrl_client_open(server); }

void UplinkClient::disconnect() {
    if (const auto client = client_.lock(); *client) (*client)->disconnect();
}

void UplinkClient::update() {
    if (const auto client = client_.lock(); *client) (*client)->update();
}

std::optional<std::string> UplinkClient::receive() {
    const auto client = client_.lock();
    return *client ? (*client)->receive_packet() : std::nullopt;
}

}  // namespace kelvaro
