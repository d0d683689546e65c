#include "service/gateway.h"

#include "service/router.h"

namespace kelvaro {
namespace {

ControllerNotices notices_for(Controller& controller) {
    return {[&] { controller.force_report(); }, [&] { controller.kctrl_wifi_info_refresh(); },
            [&] { controller.kctrl_lan_dns_refresh(); }};
}

}  // namespace

Gateway::Gateway(Device& device, RadiusClient& client, AdminPages pages)
    : radius_client(client),
      radius(client),
      arp(device.profile.lan_bridge),
      clients(SlotPlan(device.profile.total_memory_mb), device.config, device.clock),
      hotspot({device.runner, device.uci, device.clock, device.profile, device.config, arp, device.whitelists, clients,
               radius}),
      controller({device.runner, device.uci, device.clock, device.profile, device.config, arp, device.wan, device.wifi,
                  device.dns_server, device.firmware, device.whitelists, clients, hotspot}),
      // Half of the workers may wait for the cloud, and the others are left for everything else.
      cloud(http, web_server_options(device.profile).num_threads / 2),
      portal({device.profile, device.config, arp, device.dns_server, clients, hotspot, cloud}),
      administration({device.runner, device.uci, device.clock, arp, device.profile, device.config, device.status,
                      device.dns_server, device.wan, device.wifi, device.whitelists, clients, radius, hotspot, cloud,
                      notices_for(controller)},
                     std::move(pages)) {}

}  // namespace kelvaro
