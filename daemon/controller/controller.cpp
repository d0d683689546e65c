#include "controller/controller.h"

#include "common/lifetime.h"
#include "controller/benchmark.h"
#include "controller/group_log.h"
#include "controller/probes.h"
#include "controller/time_page.h"
#include "device/board.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;

// A wider subnet would take too long to walk: each silent host costs five seconds.
constexpr int kShortestPolledPrefix = 24;

}  // namespace

std::optional<Ipv4> kctrl_local_ip() {
    const auto wan = kctrl_find_local_ip();
    return wan ? std::optional(wan->ip) : std::nullopt;
}

Controller::Controller(const ControllerServices& services)
    : services_(services),
      links_(services.clock),
      uplink_client_(links_),
      server_(links_, services.clock),
      wifi_info_(services.runner, services.uci),
      own_status_(services_, wifi_info_),
      announcer_(group_, uplink_client_, server_),
      roaming_(group_, services.hotspot.roaming()),
      push_(services_, wifi_info_),
      dispatcher_(group_, uplink_client_, server_, own_status_, roaming_, push_, services.clock),
      reporter_(group_, own_status_, uplink_client_, services.clock),
      poller_(group_, links_, services.runner, services.arp, services.wan, services.clock),
      uplink_(group_, uplink_client_, reporter_, dispatcher_, services.config, services.clock) {
    services.hotspot.announce_to(announcer_);
}

void Controller::kcontroller_setup() {
    kctrl_utc_time_set();
    const double bench_points = measure_points();

    const auto local_ip = kctrl_local_ip();
    if (!local_ip) KELVARO_GROUP_INFO("WAN IP UNAVAILABLE");
    const auto public_ip = local_ip ? fetch_public_address(services_.runner) : std::nullopt;
    if (!local_ip || !public_ip) {
        services_.clock.pause(2s);
        KELVARO_GROUP_INFO("PUBLIC IP UNAVAILABLE, TRY AGAIN");
        return;
    }
    has_public_ip_ = true;
    own_status_.set_identity(bench_points, *local_ip, *public_ip);

    const bool public_net = is_public_net(*local_ip, *public_ip);
    kctrl_wifi_info_refresh();
    const int prefix = kctrl_netmask_bits(services_.runner);
    KELVARO_GROUP_INFO("WAN NETMASK: %d", prefix);
    KELVARO_GROUP_INFO("WAN IP: %s", local_ip->text().c_str());
    KELVARO_GROUP_INFO("PUBLIC IP: %s", public_ip->c_str());
    KELVARO_GROUP_INFO("IS PUBLIC NET: %d", static_cast<int>(public_net));
    check_address_order();

    kctrl_lan_dns_refresh();
    take_side(*local_ip, public_net, prefix);
    start_thread("keep-alive", [this] { keep_links_alive(); }).detach();

    // Time for the first round of the poll, so that the first link already goes to the right place.
    services_.clock.pause(20s);
    start_thread("uplink", [this] { uplink_.kctrl_uplink_thread(); }).detach();
}

void Controller::kctrl_utc_time_set() {
    if (set_clock_from_time_page(services_.runner)) {
        KELVARO_GROUP_INFO("Successful set UTC Time");
    } else {
        KELVARO_GROUP_ERROR("Fail set UTC Time");
    }
}

double Controller::measure_points() const {
    const double memory_mb = services_.profile.total_memory_mb;
    const double score = kctrl_cpu_bench(own_status_.cpu_count(), services_.clock);
    const double points = score * 0.25 + memory_mb;
    KELVARO_GROUP_INFO("RAM MEM: %lf MB", memory_mb);
    KELVARO_GROUP_INFO("CPU_COUNT: %d", own_status_.cpu_count());
    KELVARO_GROUP_INFO("CPU BENCH: %lf", score);
    KELVARO_GROUP_INFO("BENCH POINTS: %lf", points);
    return points;
}

// On such a network the neighbours are strangers rather than the venue's other access points.
bool Controller::is_public_net(Ipv4 local_ip, const std::string& public_ip) const {
    if (local_ip.text() == public_ip) return true;
    const auto protocol = services_.uci.uci_get("network.wan.proto");
    return protocol != "dhcp" && protocol != "static";
}

// Shows in the log that an address comes out of the transport as it went in. Nothing is sent.
void Controller::check_address_order() const {
    constexpr Endpoint kTestAddress{Ipv4(10, 20, 30, 40), 5000};
    const auto client = links_.kctrl_client_open(kTestAddress);
    if (!client) return;
    KELVARO_GROUP_INFO("IN TEST ADDRESS: %s", kTestAddress.text().c_str());
    KELVARO_GROUP_INFO("OUT TEST ADDRESS: %s", client->server_address().text().c_str());
}

void Controller::take_side(Ipv4 local_ip, bool public_net, int prefix) {
    const bool wants_group = services_.config.hotspot_config()->master_slave != 0;
    {
        const auto group = group_.lock();
        group->own_mac = services_.profile.gateway_mac;
        group->local_ip = local_ip;
        group->peer_mode = wants_group;
    }
    const bool master_capable = wants_group && !public_net && services_.profile.large_memory();
    if (!master_capable) return;

    const auto receive = [this](Endpoint sender, std::string_view text) {
        dispatcher_.kctrl_handle_peer_message(sender, text);
    };
    start_thread("peer server", [this, receive] { server_.kctrl_server_thread(receive); }).detach();
    if (prefix >= kShortestPolledPrefix) start_thread("poll", [this] { poller_.kctrl_poll_thread(); }).detach();
}

// A link's own thread can be busy for longer than the link's time-out: with a push, a name lookup, or a guest's event
// that waits while the firewall is built. If it fell silent, the slaves would take their master for dead.
void Controller::keep_links_alive() {
    for (;;) {
        uplink_client_.update();
        server_.update();
        services_.clock.pause(1s);
    }
}

}  // namespace kelvaro
