#include "controller/link_factory.h"

#include "common/settings.h"
#include "controller/group_log.h"

namespace kelvaro {
namespace {

constexpr std::chrono::seconds kTokenLifetime{30};
constexpr std::chrono::seconds kLinkTimeout{5};

}  // namespace

bool LinkFactory::init() {
    if (netcode_init()) {
        credentials_ = NetcodeCredentials::parse(settings::netcode_protocol_id, settings::kPeerPrivateKeyHex);
    }
    if (!credentials_) KELVARO_GROUP_ERROR("error: failed to initialize netcode.io");
    return credentials_.has_value();
}

std::unique_ptr<NetcodeClient> LinkFactory::kctrl_client_open(Endpoint server) const {
    if (!credentials_) return nullptr;
    auto client = NetcodeClient::connect(
        netcode_generate_connect_token(*credentials_, server, clock_.now_seconds(), kTokenLifetime, kLinkTimeout),
        clock_);
    if (!client) KELVARO_GROUP_ERROR("error: failed to create client");
    return client;
}

std::unique_ptr<NetcodeServer> LinkFactory::kctrl_server_open(Ipv4 address) const {
    return credentials_ ? NetcodeServer::open({address, kPeerPort}, *credentials_, clock_) : nullptr;
}

}  // namespace kelvaro
