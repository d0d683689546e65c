#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "controller/transport/client.h"
#include "controller/transport/server.h"

namespace kelvaro {

// Where every access point that may lead a group listens.
inline constexpr std::uint16_t kPeerPort = 4445;

// A message travels with its NUL.
inline std::string payload_of(std::string_view text) { return std::string(text) + '\0'; }

// Makes the transport's clients and servers with the site's key.
class LinkFactory {
public:
    explicit LinkFactory(const Clock& clock) : clock_(clock) {}

    // Once, before any thread uses the factory. Without success it makes no links.
    bool init();

    // Null on failure.
    std::unique_ptr<NetcodeClient> kctrl_client_open(Endpoint server) const;
    std::unique_ptr<NetcodeServer> kctrl_server_open(Ipv4 address) const;

private:
    const Clock& clock_;
    std::optional<NetcodeCredentials> credentials_;
};

}  // namespace kelvaro
