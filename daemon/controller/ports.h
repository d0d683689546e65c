// What the component's logic sees of the sockets and of the rest of the access point. Any thread may call.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/address.h"
#include "controller/message.h"
#include "controller/status_messages.h"

namespace kelvaro {

// The link to the master, or from a master to the controller service.
class UplinkPort {
public:
    virtual ~UplinkPort() = default;

    // Lost unless the link is connected.
    virtual void kctrl_uplink_send(std::string_view text) = 0;
};

// The access points that have linked to us. Without a running server nothing is sent.
class ServerPort {
public:
    virtual ~ServerPort() = default;

    virtual void send_to(Endpoint peer, std::string_view text) = 0;
    virtual void kctrl_server_send_to_ip(Ipv4 ip, std::string_view text) = 0;
    virtual void kctrl_server_broadcast_except(std::string_view text, std::optional<Endpoint> skipped) = 0;
};

class StatusSource {
public:
    virtual ~StatusSource() = default;

    // Every value that a status request can ask for.
    virtual Fields status() const = 0;
    virtual Usage usage() const = 0;
};

// Acts on the messages that change this access point.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;

    virtual void apply(MessageType type, const Fields& fields) = 0;
};

}  // namespace kelvaro
