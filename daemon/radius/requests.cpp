#include "radius/requests.h"

#include "radius/attributes.h"

namespace kelvaro {
namespace {

using namespace attribute;

enum StatusType : std::uint32_t { kStart = 1, kStop = 2, kInterimUpdate = 3, kAccountingOn = 7 };

enum TerminateCause : std::uint32_t {
    kUserRequest = 1,
    kIdleTimeout = 4,
    kSessionTimedOut = 5,
    kAdminReset = 6,
    kHostRequest = 18,
};

constexpr std::uint32_t kWireless80211 = 19;

TerminateCause terminate_cause(Ending ending) {
    switch (ending) {
        case Ending::logout: return kUserRequest;
        case Ending::idle: return kIdleTimeout;
        case Ending::used_up: return kSessionTimedOut;
        case Ending::group: return kHostRequest;
        case Ending::hotspot_stop:
        case Ending::disconnect: break;
    }
    return kAdminReset;
}

// What every report on a session ends with: who, where, and how much.
void describe_session(RadiusPacket& request, const RadiusOptions& nas, const Client& client) {
    request.radius_add_attr(kUserName, client.user);
    request.radius_add_attr(kCallingStationId, client.mac.dashed());
    request.radius_add_attr(kCalledStationId, nas.nas_id);
    request.radius_add_attr(kNasPortType, kWireless80211);
    request.radius_add_attr(kNasPortId, nas.nas_port_id);
    request.radius_add_attr(kNasIpAddress, nas.nas_ip.value());
    request.radius_add_attr(kNasIdentifier, nas.nas_id);
    request.radius_add_attr(kFramedIpAddress, client.ip.value());
    request.radius_add_attr(kMikrotikHostIp, client.ip.value());
    request.radius_add_attr(kAcctInputOctets, static_cast<std::uint32_t>(client.up_total));
    request.radius_add_attr(kAcctOutputOctets, static_cast<std::uint32_t>(client.down_total));
    request.radius_add_attr(kAcctInputGigawords, static_cast<std::uint32_t>(client.up_total >> 32));
    request.radius_add_attr(kAcctOutputGigawords, static_cast<std::uint32_t>(client.down_total >> 32));
    request.radius_add_attr(kAcctSessionTime, static_cast<std::uint32_t>(client.time_used));
}

RadiusPacket session_report(StatusType status, const RadiusOptions& nas, const Client& client) {
    auto request = RadiusPacket::radius_default_pack(RadiusCode::accounting_request);
    request.radius_add_attr(kAcctStatusType, status);
    request.radius_add_attr(kAcctSessionId, client.session_id);
    describe_session(request, nas, client);
    return request;
}

}  // namespace

RadiusPacket access_request(const RadiusOptions& nas, const Credentials& guest) {
    auto request = RadiusPacket::radius_default_pack(RadiusCode::access_request);
    // First, where a server that looks for it finds it before anything it cannot yet trust. The client fills it in
    // once the identifier, which it covers, is known.
    request.radius_add_attr(kMessageAuthenticator, std::string(16, '\0'));
    request.radius_add_attr(kUserName, guest.user);
    request.radius_add_attr(kUserPassword, request.radius_password_hide(guest.password, nas.shared_secret));
    request.radius_add_attr(kNasIdentifier, nas.nas_id);
    request.radius_add_attr(kNasIpAddress, nas.nas_ip.value());
    request.radius_add_attr(kNasPortType, kWireless80211);
    request.radius_add_attr(kCallingStationId, guest.mac.dashed());
    request.radius_add_attr(kCalledStationId, nas.nas_id);
    request.radius_add_attr(kNasPortId, nas.nas_port_id);
    request.radius_add_attr(kFramedIpAddress, guest.ip.value());
    request.radius_add_attr(kMikrotikHostIp, guest.ip.value());
    return request;
}

RadiusPacket accounting_on(const RadiusOptions& nas, bool probe) {
    auto request = RadiusPacket::radius_default_pack(RadiusCode::accounting_request);
    request.radius_add_attr(kAcctStatusType, kAccountingOn);
    request.radius_add_attr(kNasIdentifier, probe ? "TEST" : nas.nas_id);
    request.radius_add_attr(kAcctDelayTime, std::uint32_t{0});
    request.radius_add_attr(kNasIpAddress, probe ? 0 : nas.nas_ip.value());
    return request;
}

RadiusPacket accounting_start(const RadiusOptions& nas, const Client& client, std::chrono::seconds waited) {
    auto request = session_report(kStart, nas, client);
    if (waited.count() > 0) request.set_integer(kAcctDelayTime, static_cast<std::uint32_t>(waited.count()));
    return request;
}

RadiusPacket accounting_interim(const RadiusOptions& nas, const Client& client) {
    return session_report(kInterimUpdate, nas, client);
}

RadiusPacket accounting_stop(const RadiusOptions& nas, const Client& client, Ending ending) {
    const bool id_first = ending == Ending::disconnect || ending == Ending::group;
    auto request = RadiusPacket::radius_default_pack(RadiusCode::accounting_request);
    if (id_first) request.radius_add_attr(kAcctSessionId, client.session_id);
    request.radius_add_attr(kAcctStatusType, kStop);
    request.radius_add_attr(kAcctTerminateCause, terminate_cause(ending));
    if (!id_first) request.radius_add_attr(kAcctSessionId, client.session_id);
    describe_session(request, nas, client);
    return request;
}

}  // namespace kelvaro
