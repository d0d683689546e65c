#pragma once

#include <functional>
#include <memory>

#include "common/guarded.h"
#include "controller/link_factory.h"
#include "controller/ports.h"

namespace kelvaro {

// Serves the other access points' polls and, on a master, their uplinks.
class PeerServer final : public ServerPort {
public:
    using Receiver = std::function<void(Endpoint sender, std::string_view text)>;

    PeerServer(const LinkFactory& links, Clock& clock) : links_(links), clock_(clock) {}

    [[noreturn]] void kctrl_server_thread(const Receiver& receive);

    // Any thread may call.
    void update();

    void send_to(Endpoint peer, std::string_view text) override;
    void kctrl_server_send_to_ip(Ipv4 ip, std::string_view text) override;
    void kctrl_server_broadcast_except(std::string_view text, std::optional<Endpoint> skipped) override;

private:
    bool open();
    std::optional<NetcodeServer::Received> next_payload();
    void send_where(std::string_view text, const std::function<bool(Endpoint)>& wanted);

    const LinkFactory& links_;
    Clock& clock_;
    Guarded<std::unique_ptr<NetcodeServer>> server_;
};

}  // namespace kelvaro
