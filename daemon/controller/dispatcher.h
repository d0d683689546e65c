#pragma once

#include <string_view>

#include "common/clock.h"
#include "controller/group_state.h"
#include "controller/ports.h"

namespace kelvaro {

enum class UplinkVerdict {
    keep,
    refused,  // the controller service wants nothing from us
    revoked   // the same, after it had accepted us
};

// Decides where a received message goes: to other access points, into the AP list, or to one of the two handlers.
class Dispatcher {
public:
    Dispatcher(SharedGroup& group, UplinkPort& uplink, ServerPort& server, const StatusSource& source,
               MessageHandler& roaming, MessageHandler& push, const Clock& clock)
        : group_(group),
          uplink_(uplink),
          server_(server),
          source_(source),
          roaming_(roaming),
          push_(push),
          clock_(clock) {}

    // On the server thread. Peers give no orders: a push, a kick or settings from one are ignored.
    void kctrl_handle_peer_message(Endpoint sender, std::string_view text);

    // On the uplink thread.
    UplinkVerdict kctrl_handle_uplink_message(std::string_view text);

private:
    void handle_status(Endpoint sender, std::string_view text);
    void handle_kick(std::string_view text);
    void handle_push(std::string_view text);
    UplinkVerdict handle_settings(std::string_view text);
    void withdraw_slaves_acceptance();
    void forward_to_slave(std::string_view mac, std::string_view text);

    SharedGroup& group_;
    UplinkPort& uplink_;
    ServerPort& server_;
    const StatusSource& source_;
    MessageHandler& roaming_;
    MessageHandler& push_;
    const Clock& clock_;
};

}  // namespace kelvaro
