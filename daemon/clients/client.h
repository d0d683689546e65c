#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "clients/rate.h"
#include "clients/slot_plan.h"
#include "common/address.h"
#include "common/clock.h"

namespace kelvaro {

// What a session begins with, whether RADIUS, the backup or another access point says so.
struct SessionTerms {
    std::string user;
    Ipv4 ip;
    Mac mac;
    Rate down_speed;
    Rate up_speed;
    std::int32_t time_left = 0;  // seconds; 0 is no limit
    std::uint64_t quota = 0;     // bytes, both directions together; 0 is no limit
    std::string dev_type;
    std::uint16_t interim_interval = 0;  // seconds; 0 is no Interim-Updates
};

// A held session is one of the access-point group's: its guest may pass here, but another access point meters it.
enum class Presence { active, held };

// A slot that holds a session. Download is what we send to the guest.
struct Client : Slot {
    Presence presence = Presence::active;
    std::string user;
    Mac mac;
    std::string dev_type;
    std::string session_id;
    Rate down_speed;
    Rate up_speed;

    bool unlimited_time = true;
    std::int32_t time_left = 0;
    std::int32_t time_used = 0;
    std::int32_t idle_left = 0;
    Instant last_tick;    // time has been charged up to here
    Instant last_sample;  // when the counters were last read

    std::uint64_t quota = 0;
    std::uint64_t down_total = 0;
    std::uint64_t up_total = 0;
    std::uint64_t down_base = 0;  // counted before the kernel's counter last started from zero
    std::uint64_t up_base = 0;

    std::uint16_t interim_interval = 0;
    Instant last_interim;

    // The Start waits until the backup holds the session: one that a restart would drop must not be open at the server.
    bool start_due = false;

    bool active() const { return presence == Presence::active; }
    bool unlimited_quota() const { return quota == 0; }
    std::uint64_t bytes_used() const { return down_total + up_total; }

    // No time or no quota is left.
    bool used_up() const;

    // The bytes that may still pass; none without a quota.
    std::optional<std::uint64_t> bytes_left() const;

    // The session could spend the rest of its quota between two accounting passes.
    bool near_quota() const;

    void throttle() { down_speed = up_speed = throttled_rate(); }

    // Each takes a reading of the kernel's counter and gives the bytes that are new.
    std::uint64_t count_download(std::uint64_t counter);
    std::uint64_t count_upload(std::uint64_t counter);

    // Charges the whole seconds since the last call, and gives their number.
    std::int32_t charge_time(Instant now);

    // With the whole quota, as a login or logout is announced.
    SessionTerms terms() const;

    // With what is left of the quota, for a session that goes on elsewhere. Meaningless once it is used up.
    SessionTerms remaining_terms() const;
};

}  // namespace kelvaro
