// The requests we send. Servers' rules and logs rely on the order of the attributes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "clients/client.h"
#include "radius/options.h"
#include "radius/packet.h"

namespace kelvaro {

struct Credentials {
    std::string user;
    std::string password;
    Ipv4 ip;
    Mac mac;
};

enum class Ending {
    logout,
    idle,
    used_up,  // time or quota
    hotspot_stop,
    disconnect,  // a server's Disconnect-Request
    group,       // the guest has moved to another access point, ended there, was kicked, or lost its address
};

RadiusPacket access_request(const RadiusOptions& nas, const Credentials& guest);

// A probe names nobody, so that the server closes none of our sessions.
RadiusPacket accounting_on(const RadiusOptions& nas, bool probe);

// A Start that waited tells for how long, as a resend does.
RadiusPacket accounting_start(const RadiusOptions& nas, const Client& client, std::chrono::seconds waited = {});
RadiusPacket accounting_interim(const RadiusOptions& nas, const Client& client);
RadiusPacket accounting_stop(const RadiusOptions& nas, const Client& client, Ending ending);

}  // namespace kelvaro
