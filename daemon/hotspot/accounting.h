#pragma once

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "config/config_file.h"
#include "hotspot/sessions.h"
#include "radius/service.h"

namespace kelvaro {

// The pass that meters the sessions and enforces their limits. The caller has the turn.
class Accounting {
public:
    Accounting(RadiusService& radius, const ConfigFile& config, const Clock& clock)
        : radius_(radius), config_(config), clock_(clock) {}

    void accounting_tick(Sessions& sessions);

private:
    struct Traffic {
        std::uint64_t down_bytes = 0;
        std::uint64_t up_bytes = 0;
        Instant::duration span{};
    };

    // What a pass finds with the table locked, to be acted on once it is not.
    struct Findings {
        int counted = 0;
        Traffic traffic;
        std::vector<std::pair<Ipv4, Ending>> ended;
        std::vector<Client> throttled;
    };

    Findings meter(ClientTable& clients, const Counters& counters) const;
    void report_throughput(GroupAnnouncer& group, const Traffic& traffic);
    void send_interim_updates(Sessions& sessions);

    RadiusService& radius_;
    const ConfigFile& config_;
    const Clock& clock_;
    int backup_pass_count_ = 0;
    int thr_pass_count_ = 0;
    Traffic thr_traffic_;
};

}  // namespace kelvaro
