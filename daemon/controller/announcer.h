#pragma once

#include "controller/group_state.h"
#include "controller/ports.h"
#include "controller/uplink_client.h"
#include "hotspot/group_announcer.h"

namespace kelvaro {

// Tells the group what happens here. A master tells its slaves; a slave tells the master, which tells the others.
// Any thread may call.
class Announcer final : public GroupAnnouncer {
public:
    Announcer(SharedGroup& group, UplinkClient& uplink, ServerPort& server)
        : group_(group), uplink_(uplink), server_(server) {}

    void kctrl_broadcast_logged_device(const SessionTerms& session) override;
    void kctrl_broadcast_user_logout(const SessionTerms& session) override;
    void announce_kick(const SessionTerms& session) override;
    void kctrl_broadcast_user_active(const SessionTerms& remaining, const std::string& access_point) override;
    void kctrl_broadcast_device_event(const Mac& station);

    int throughput_interval() const override;
    void kctrl_throughput_set(std::uint64_t down_bytes_per_second, std::uint64_t up_bytes_per_second) override;

private:
    void broadcast_logout(const SessionTerms& session);
    void broadcast(const std::string& text);

    SharedGroup& group_;
    UplinkClient& uplink_;
    ServerPort& server_;
};

}  // namespace kelvaro
