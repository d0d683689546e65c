#include "service/start_up.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "common/interface.h"
#include "common/lifetime.h"
#include "common/log.h"
#include "device/adjustments.h"
#include "device/board.h"
#include "device/radios.h"
#include "device/wan.h"
#include "firewall/start_up.h"
#include "service/base_system.h"
#include "service/event_fifos.h"
#include "service/gateway.h"
#include "service/peer_link_starter.h"
#include "service/router.h"
#include "service/timer.h"
#include "web/server.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;

void step(int number) { KELVARO_INFO("Step %d", number); }

[[noreturn]] void give_up(const std::string& message, int status) {
    std::fputs(message.c_str(), stdout);
    end_process(status);
}

void daemonise() {
    if (::fork() != 0) {
        KELVARO_INFO("Exit parent proc");
        end_process(0);
    }
    ::setsid();
}

// Without SA_RESTART, so the signal interrupts a wait and ends nothing.
void install_alarm_signal_handler() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    ::sigaction(SIGALRM, &action, nullptr);
}

class StartUp {
public:
    explicit StartUp(StartMode mode) : normal_(mode == StartMode::normal) {}

    [[noreturn]] void run();

private:
    void prepare_base_system();
    void load_configuration();
    void prepare_standing_chains();
    void find_portal_and_interfaces();
    AdminPages load_pages_and_lists();
    void survey_board();
    RadiusOptions find_radius_identity();
    std::unique_ptr<RadiusClient> open_radius_client(RadiusOptions options) const;
    void raise_captive_firewall(Hotspot& hotspot);
    std::unique_ptr<WebServer> start_web_server(Gateway& gateway) const;

    void pause_at_boot(std::chrono::seconds duration) {
        if (normal_) device_.clock.pause(duration);
    }

    // The foreground variant keeps quiet about its later steps.
    void service_says(const char* text) const {
        if (service_) KELVARO_INFO("%s", text);
    }

    const bool normal_;
    bool service_ = false;
    Device device_;
};

std::thread start_fifo_reader(EventFifos& fifos, Clock& clock, Gateway& gateway) {
    const auto on_station = [&](const StationNotice& station) {
        if (!gateway.controller.peer_mode()) return;
        gateway.controller.kctrl_broadcast_device_event(station.mac);
        gateway.hotspot.roaming().on_station_notice(station.mac);
    };
    // Whatever the mode, an address that the DHCP server gives to another device is no longer the guest's.
    const auto on_lease = [&](const LeaseNotice& lease) {
        gateway.hotspot.roaming().on_lease_notice(lease.mac, lease.ip);
    };
    return start_thread("fifo_reader_thread",
                        [&, on_station, on_lease] { fifos.fifo_reader_thread(clock, on_station, on_lease); });
}

std::thread start_radius_thread(Gateway& gateway) {
    return start_thread("radius_thread", [&] {
        gateway.radius.radius_thread([&](const SessionNaming& naming) { return gateway.hotspot.disconnect(naming); });
    });
}

void StartUp::run() {
    prepare_base_system();
    load_configuration();
    prepare_standing_chains();
    find_portal_and_interfaces();
    AdminPages pages = load_pages_and_lists();
    survey_board();
    RadiusOptions radius_identity = find_radius_identity();
    for (const int number : {7, 8, 9}) step(number);
    EventFifos fifos;
    reset_usb_modems(device_.runner);

    // No thread survives a fork, so none starts before this.
    if (service_) daemonise();
    service_says("Step 11");
    device_.profile.total_memory_mb = kctrl_mem_total_mb();
    KELVARO_INFO("TOTAL MEMORY = %f", device_.profile.total_memory_mb);
    const auto radius_client = open_radius_client(std::move(radius_identity));
    Gateway gateway(device_, *radius_client, std::move(pages));
    std::thread fifo_reader = start_fifo_reader(fifos, device_.clock, gateway);

    service_says("Step 15");
    gateway.controller.kctrl_init();
    PeerLinkStarter peer_link(device_.profile, gateway.controller);
    peer_link.try_set_up();
    if (size_lan(device_.runner, device_.uci, device_.profile)) end_process(0);
    service_says("Step 16");
    service_says("Step 17");
    raise_captive_firewall(gateway.hotspot);

    // Only now: no request and no accounting pass may see a firewall that is half built.
    Timer timer(device_, gateway, peer_link);
    std::thread timer_thread = start_thread("timer_thread", [&] { timer.timer_thread(); });
    std::thread radius_thread = start_radius_thread(gateway);
    const auto web_server = start_web_server(gateway);
    if (service_) show_hidden_ssid(device_.runner, device_.uci);

    // The threads never end, and what they use lives in this frame.
    for (;;) ::pause();
}

void StartUp::prepare_base_system() {
    // Had we inherited it as ignored, no command's status could be read.
    std::signal(SIGCHLD, SIG_DFL);
    correct_network(device_.runner, device_.uci);
    radio0_htmode_fix(device_.uci);
    device_.dns_server.load_ap_domain();
    reset_usb_modems(device_.runner);
    pause_at_boot(10s);
}

void StartUp::load_configuration() {
    KELVARO_INFO("Start 0");
    if (!device_.config.load_config()) {
        const std::string message = str_format("Cannot load the configuration file %s", paths::kConfig);
        KELVARO_LOG(LOG_ERR, "%s", message.c_str());
        give_up(message + '\n', 1);
    }
    service_ = device_.config.hotspot_config()->is_service != 0;
}

void StartUp::prepare_standing_chains() {
    ensure_garden_chains(device_.runner);
    if (!normal_) return;
    // The port layout is surveyed later, but the WAN must be told apart from the start.
    rebuild_admin_chain(device_.runner, get_wan_ifname(device_.uci).value_or(""));
    open_builtin_garden(device_.runner);
}

void StartUp::find_portal_and_interfaces() {
    Profile& profile = device_.profile;
    device_.config.migrate_portal_url();
    const auto config = device_.config.hotspot_config();
    profile.portal_url = config->hotspot_srv_addr;
    profile.portal_host = url_parse_host_port(profile.portal_url).value_or(HostPort{}).host;

    pause_at_boot(1s);
    profile.lan_bridge = lan_bridge_name(device_.runner);
    profile.wifi_ifaces = wifi_iface_list(device_.runner);
    pause_at_boot(12s);
    device_.dns_server.set_filter_line(config->dns_web_filtering == 1, config->dns_web_filter_ip);

    step(1);
    KELVARO_INFO("%s", profile.lan_bridge.c_str());
    profile.gateway_mac = get_iface_mac_text(profile.lan_bridge, device_.clock);
}

AdminPages StartUp::load_pages_and_lists() {
    step(2);
    step(3);
    AdminPages pages = AdminPages::load();
    device_.whitelists.load_whitelist();
    device_.whitelists.load_dev_whitelist();
    return pages;
}

void StartUp::survey_board() {
    step(4);
    device_.profile.board_model = read_board_model();
    ensure_unique_lan_mac(device_.runner, device_.uci, device_.profile);
    device_.status.refresh_uptime_users(0);
    device_.status.refresh_status_info();
    device_.wan.set_wan_port_in_lan(find_port_layout(device_.uci, device_.profile));
    device_.wan.read_wan_settings();
}

RadiusOptions StartUp::find_radius_identity() {
    step(5);
    step(6);
    const auto config = device_.config.hotspot_config();
    const auto addresses = resolve_host(config->gw_addr);
    if (addresses.empty()) give_up("Invalid nasip address: " + config->gw_addr + '!', 255);
    return radius_options(*config, device_.profile, addresses.front());
}

std::unique_ptr<RadiusClient> StartUp::open_radius_client(RadiusOptions options) const {
    service_says("Step 12");
    auto client = RadiusClient::radius_create(std::move(options));
    if (!client) {
        KELVARO_LOG(LOG_ERR, "Failed to create radius");
        give_up("Failed to create radius", 255);
    }
    service_says("Step 13");
    service_says("Step 14");
    if (service_) install_alarm_signal_handler();
    return client;
}

void StartUp::raise_captive_firewall(Hotspot& hotspot) {
    firewall_default_rules_ensure(device_.uci);
    remove_block_all_rules(device_.runner, device_.clock);
    if (!hotspot.hotspot_enabled()) return;
    if (normal_) {
        service_says("Start DoNAT()");
        hotspot.DoNAT();
        service_says("End DoNAT()");
    } else {
        service_says("Start ReloadHS()");
        hotspot.ReloadHS();
        service_says("End ReloadHS()");
    }
}

std::unique_ptr<WebServer> StartUp::start_web_server(Gateway& gateway) const {
    auto router = http_request_handler(
        [&](const Request& request, Connection& connection) {
            return gateway.administration.handle(request, connection);
        },
        [&](const Request& request, Connection& connection) { return gateway.portal.handle(request, connection); });
    auto shortcut = captive_only([&](const Request& request) { return gateway.portal.redirect_at_once(request); });
    auto server = WebServer::mg_start(std::move(router), web_server_options(device_.profile), std::move(shortcut));
    if (!server) give_up("Cannot start web server, fatal exit", 255);
    return server;
}

}  // namespace

void run_daemon(StartMode mode) { StartUp(mode).run(); }

}  // namespace kelvaro
