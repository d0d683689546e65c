#include "hotspot/accounting.h"

#include <algorithm>
#include <map>

namespace kelvaro {
namespace {

constexpr int kPassesPerBackup = 10;

// Slower sessions overrun their quota by too little to be worth a throttle.
constexpr std::uint64_t kThrottleAboveKbit = 4096;

// Only what the guest sends shows that it is still there.
bool falls_idle(Client& client, std::uint64_t uploaded, std::int32_t seconds, std::int32_t max_inactive_seconds) {
    client.idle_left = uploaded == 0 ? std::max(client.idle_left, 0) - seconds : max_inactive_seconds;
    return uploaded == 0 && client.idle_left <= 0;
}

std::uint64_t bytes_per_second(std::uint64_t bytes, Instant::duration span) {
    const double seconds = std::chrono::duration<double>(span).count();
    return seconds > 0 ? static_cast<std::uint64_t>(static_cast<double>(bytes) / seconds) : 0;
}

}  // namespace

void Accounting::accounting_tick(Sessions& sessions) {
    const auto counters = sessions.firewall().read_counters();
    if (!counters) return;

    const Findings findings = meter(sessions.clients(), *counters);
    for (const auto& [ip, ending] : findings.ended) sessions.end(ip, ending, Announce::yes);
    for (const auto& client : findings.throttled) {
        sessions.firewall().reshape(client, client.down_speed, client.up_speed);
    }
    if (GroupAnnouncer* group = sessions.group()) report_throughput(*group, findings.traffic);
    send_interim_updates(sessions);

    // A save that failed is tried again at every pass, until the backup is right again.
    const bool due = backup_pass_count_ >= kPassesPerBackup || sessions.backup_behind();
    if (due && sessions.save()) backup_pass_count_ = 0;
    ++backup_pass_count_;
    sessions.clients().client_count_set(findings.counted);
}

Accounting::Findings Accounting::meter(ClientTable& clients, const Counters& counters) const {
    const Instant now = clock_.now();
    const std::int32_t max_inactive_seconds = config_.hotspot_config()->max_inactive_seconds();
    Findings findings;
    Traffic& traffic = findings.traffic;
    clients.update_active([&](Client& client) {
        const auto download = counters.download(client);
        if (download) traffic.down_bytes += client.count_download(*download);
        const auto upload = counters.upload(client);
        if (download || upload) traffic.span = std::max(traffic.span, now - std::exchange(client.last_sample, now));

        if (upload) {
            const std::uint64_t uploaded = client.count_upload(*upload);
            traffic.up_bytes += uploaded;
            const bool idle = falls_idle(client, uploaded, client.charge_time(now), max_inactive_seconds);
            if (client.used_up() || idle) {
                findings.ended.emplace_back(client.ip, client.used_up() ? Ending::used_up : Ending::idle);
                return;
            }
            if (client.near_quota() && client.down_speed.kbit() > kThrottleAboveKbit) {
                client.throttle();
                findings.throttled.push_back(client);
            }
        }
        if (download) ++findings.counted;
    });
    return findings;
}

void Accounting::report_throughput(GroupAnnouncer& group, const Traffic& traffic) {
    const int interval = group.throughput_interval();
    if (interval <= 0) return;
    thr_traffic_.down_bytes += traffic.down_bytes;
    thr_traffic_.up_bytes += traffic.up_bytes;
    thr_traffic_.span += traffic.span;
    if (++thr_pass_count_ < interval) return;

    const Traffic sum = std::exchange(thr_traffic_, {});
    thr_pass_count_ = 0;
    group.kctrl_throughput_set(bytes_per_second(sum.down_bytes, sum.span), bytes_per_second(sum.up_bytes, sum.span));
}

void Accounting::send_interim_updates(Sessions& sessions) {
    const Instant now = clock_.now();
    std::vector<Client> due;
    std::map<std::string, Instant> before;
    sessions.clients().update_active([&](Client& client) {
        const std::chrono::seconds interval(client.interim_interval);
        if (client.interim_interval == 0 || client.start_due || now - client.last_interim < interval) return;
        before.emplace(client.session_id, client.last_interim);
        // By whole intervals: counted from this pass, each would be up to a pass late, and they would add up.
        client.last_interim = now - (now - client.last_interim) % interval;
        due.push_back(client);
    });
    if (due.empty()) return;
    // A restart goes on from the backup, and the server's figures must not go back then: unsaved, they wait for the
    // next pass.
    if (!sessions.save()) {
        sessions.clients().update_active([&](Client& client) {
            const auto last = before.find(client.session_id);
            if (last != before.end()) client.last_interim = last->second;
        });
        return;
    }
    for (const auto& client : due) radius_.radius_acct_interim(client);
}

}  // namespace kelvaro
