#include "controller/uplink_client.h"

#include <atomic>

#include "common/lifetime.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;

// Calls a function ten times a second for as long as it lives.
class Heartbeat {
public:
    Heartbeat(Clock& clock, const std::function<void()>& beat)
        : thread_(start_thread("keep-alive", [this, &clock, beat] {
              for (; !stopped_; clock.pause(100ms)) beat();
          })) {}

    ~Heartbeat() {
        stopped_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

}  // namespace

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

void UplinkClient::keep_alive_during(const std::function<void()>& work) {
    std::optional<Heartbeat> heartbeat;
    if (is_active(state().value_or(NetcodeState::disconnected))) heartbeat.emplace(clock_, [this] { update(); });
    work();
}

}  // namespace kelvaro
