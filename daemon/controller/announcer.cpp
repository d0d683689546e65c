#include "controller/announcer.h"

#include "controller/group_log.h"
#include "controller/roaming_messages.h"

namespace kelvaro {

void Announcer::kctrl_broadcast_logged_device(const SessionTerms& session) {
    if (!group_.lock()->peer_mode) return;
    KELVARO_GROUP_INFO("BROADCASTING A LOGGED DEVICE - MAC:%s IP:%s", session.mac.dashed().c_str(),
                       session.ip.text().c_str());
    broadcast(kctrl_msg_build_logged_device(session));
}

void Announcer::kctrl_broadcast_user_logout(const SessionTerms& session) {
    if (group_.lock()->peer_mode) broadcast_logout(session);
}

void Announcer::announce_kick(const SessionTerms& session) { broadcast_logout(session); }

void Announcer::broadcast_logout(const SessionTerms& session) {
    broadcast(kctrl_msg_build_user_logout(session));
    KELVARO_GROUP_INFO("BROADCAST TO ALL LOGOUT AND DELETE USER:%s MAC:%s", session.user.c_str(),
                       session.mac.dashed().c_str());
}

void Announcer::kctrl_broadcast_user_active(const SessionTerms& remaining, const std::string& access_point) {
    broadcast(kctrl_msg_build_user_active(remaining, access_point));
}

void Announcer::kctrl_broadcast_device_event(const Mac& station) {
    const Ipv4 local_ip = group_.lock()->local_ip;
    broadcast(kctrl_msg_build_device_event(station, local_ip));
}

int Announcer::throughput_interval() const { return uplink_.state() ? group_.lock()->schedule.report_interval : 0; }

void Announcer::kctrl_throughput_set(std::uint64_t down_bytes_per_second, std::uint64_t up_bytes_per_second) {
    group_.lock()->throughput_rates = {down_bytes_per_second, up_bytes_per_second};
}

void Announcer::broadcast(const std::string& text) {
    const bool am_master = group_.lock()->kctrl_am_master();
    if (am_master) {
        server_.kctrl_server_broadcast_except(text, std::nullopt);
    } else {
        uplink_.kctrl_uplink_send(text);
    }
}

}  // namespace kelvaro
