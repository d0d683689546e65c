// The calls that change settings. Each is false when it failed; one that refuses a value has changed nothing.
#pragma once

#include "admin/query.h"
#include "admin/services.h"

namespace kelvaro {

bool set_wifi(const AdminServices& services, Query& query);
bool set_wifi2(const AdminServices& services, Query& query);
bool set_dns_ip(const AdminServices& services, Query& query);
bool set_network(const AdminServices& services, Query& query);
bool set_whitelist(const AdminServices& services, Query& query);
bool set_dev_whitelist(const AdminServices& services, Query& query);

// Saves all of the hotspot's settings, of which autostart is one.
bool set_autostart(const AdminServices& services, Query& query);

}  // namespace kelvaro
