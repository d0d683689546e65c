#pragma once

#include <cstdint>
#include <string>

#include "clients/client.h"

namespace kelvaro {

// How the hotspot tells the access-point group what happens to its sessions. Calls come from any thread, in the order
// of the events and while other changes of sessions wait: they must not wait long, nor change a session themselves.
class GroupAnnouncer {
public:
    virtual ~GroupAnnouncer() = default;

    // Called in peer mode and out of it; the implementation knows which holds.
    virtual void kctrl_broadcast_logged_device(const SessionTerms& session) = 0;
    virtual void kctrl_broadcast_user_logout(const SessionTerms& session) = 0;

    // A logout that the controller service ordered. It is announced out of peer mode too.
    virtual void announce_kick(const SessionTerms& session) = 0;

    // Hands what is left of a session to the access point with that WAN address.
    virtual void kctrl_broadcast_user_active(const SessionTerms& remaining, const std::string& access_point) = 0;

    // The accounting passes that one throughput figure covers: the report interval, or 0 without an uplink.
    virtual int throughput_interval() const = 0;
    virtual void kctrl_throughput_set(std::uint64_t down_bytes_per_second, std::uint64_t up_bytes_per_second) = 0;
};

}  // namespace kelvaro
