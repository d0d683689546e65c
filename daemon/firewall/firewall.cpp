#include "firewall/firewall.h"

#include <unistd.h>

#include <utility>

#include "common/files.h"
#include "common/log.h"
#include "firewall/walled_garden.h"

namespace kelvaro {
namespace {

// A file that exists while the firewall is half built or half gone. The logout rule alone cannot tell the next run.
class Unfinished {
public:
    explicit Unfinished(const std::string& path) : path_(path) {
        if (!replace_file(path_, "")) KELVARO_LOG(LOG_WARNING, "Cannot write %s", path_.c_str());
    }
    Unfinished(const Unfinished&) = delete;
    Unfinished& operator=(const Unfinished&) = delete;
    ~Unfinished() { ::unlink(path_.c_str()); }

private:
    const std::string& path_;
};

}  // namespace

Firewall::Firewall(Runner& runner, const Profile& profile, const SlotPlan& plan, const Whitelists& whitelists,
                   const std::string& state_directory)
    : runner_(runner),
      profile_(profile),
      whitelists_(whitelists),
      unfinished_mark_(state_directory + "/firewall_unfinished"),
      fw_lock_(Kernel{ClientRules(runner, plan), Shaper(runner, profile), {}}) {}

void Firewall::build(const CaptiveSettings& settings, const std::vector<Ipv4>& devices) {
    const auto kernel = fw_lock_.lock();
    const Unfinished unfinished(unfinished_mark_);
    build_captive_chains(runner_, profile_, settings);
    kernel->shaper.load_modules();
    kernel->shaper.reset_roots();
    kernel->garden = garden_addresses(settings);
    for (const Ipv4 address : kernel->garden) whitelist_host(runner_, GardenChange::open, address);
    // The counting rules are in no chain of ours, so an earlier run's are still there.
    std::vector<Station> listed;
    listed.reserve(devices.size());
    for (const Ipv4 device : devices) listed.push_back({device, std::nullopt});
    kernel->rules.reconcile({}, listed);
}

void Firewall::tear_down(const CaptiveSettings& settings) {
    const auto kernel = fw_lock_.lock();
    const Unfinished unfinished(unfinished_mark_);
    remove_captive_chains(runner_, profile_);
    kernel->shaper.remove_roots();

    // In the order that they are opened, and then what we opened that has left the list since; each once.
    auto garden = garden_addresses(settings);
    const auto opened = std::exchange(kernel->garden, {});
    garden.insert(garden.end(), opened.begin(), opened.end());
    std::set<Ipv4> closed;
    for (const Ipv4 address : garden) {
        if (closed.insert(address).second) whitelist_host(runner_, GardenChange::close, address);
    }
}

bool Firewall::standing() {
    const auto kernel = fw_lock_.lock();
    return captive_chains_present(runner_) && !file_exists(unfinished_mark_);
}

bool Firewall::intact() {
    const auto kernel = fw_lock_.lock();
    return captive_chains_current(runner_, profile_) && !file_exists(unfinished_mark_);
}

std::multiset<Ipv4> Firewall::passing() { return fw_lock_.lock()->rules.passing(); }

void Firewall::adopt(const std::vector<Client>& guests, const std::vector<Station>& devices) {
    const auto kernel = fw_lock_.lock();
    if (kernel->garden.empty()) kernel->garden = whitelists_.garden_addresses();

    std::vector<GuestStation> stations;
    stations.reserve(guests.size());
    for (const auto& guest : guests) stations.push_back({{guest.ip, guest.mac}, guest.bytes_left()});
    kernel->rules.reconcile(stations, devices);

    kernel->shaper.reset_roots();
    for (const auto& guest : guests) kernel->shaper.shape(guest, guest.down_speed, guest.up_speed);
}

void Firewall::fw_allow_client(const Client& client) {
    const auto kernel = fw_lock_.lock();
    kernel->rules.open_guest(client, client.mac, client.bytes_left());
    kernel->shaper.shape(client, client.down_speed, client.up_speed);
}

void Firewall::fw_deny_client(const Slot& slot) {
    const auto kernel = fw_lock_.lock();
    // In this order the guest is never open without its limits.
    kernel->rules.close_guest(slot);
    kernel->shaper.unshape(slot);
}

void Firewall::reshape(const Slot& slot, const Rate& down, const Rate& up) {
    fw_lock_.lock()->shaper.shape(slot, down, up);
}

void Firewall::move_device(std::optional<Ipv4> from, Ipv4 to, const Mac& mac) {
    const auto kernel = fw_lock_.lock();
    if (from) kernel->rules.close_device({*from, mac});
    kernel->rules.open_device({to, mac});
}

std::optional<Counters> Firewall::read_counters() {
    const auto kernel = fw_lock_.lock();
    const auto download = runner_.iptables_list("-v -n -x -t mangle -L POSTROUTING");
    const auto upload = download ? runner_.iptables_list("-v -n -x -t mangle -L PREROUTING") : std::nullopt;
    if (!upload) return std::nullopt;
    return Counters(*download, *upload);
}

std::vector<Ipv4> Firewall::garden_addresses(const CaptiveSettings& settings) const {
    auto addresses = resolve_host(profile_.portal_host);
    const auto& servers = settings.radius_peers;
    const bool portal_is_first_server = !servers.empty() && Ipv4::parse(profile_.portal_host) == servers.front();
    if (!portal_is_first_server) addresses.insert(addresses.end(), servers.begin(), servers.end());
    for (const Ipv4 address : whitelists_.garden_addresses()) addresses.push_back(address);
    return addresses;
}

}  // namespace kelvaro
