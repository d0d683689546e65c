#pragma once

#include <memory>

#include "common/guarded.h"
#include "controller/link_factory.h"
#include "controller/ports.h"

namespace kelvaro {

// The uplink's socket, when there is one. Any thread may send and update; the rest is the uplink thread's.
class UplinkClient final : public UplinkPort {
public:
    explicit UplinkClient(const LinkFactory& links) : links_(links) {}

    void kctrl_uplink_send(std::string_view text) override;

    // Both none without a client.
    std::optional<NetcodeState> state() const;
    std::optional<Endpoint> server_address() const;

    // In place of the client that there is.
    void open(Endpoint server);
    void drop() { client_.lock()->reset(); }
    // The client stays, in its final state.
    void disconnect();

    void update();
    std::optional<std::string> receive();

private:
    const LinkFactory& links_;
    Guarded<std::unique_ptr<NetcodeClient>> client_;
};

}  // namespace kelvaro
