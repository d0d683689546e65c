// What start-up does to the firewall whether or not the hotspot is on. All of it comes before the first DoNAT.
#pragma once

#include <string>

#include "common/clock.h"
#include "common/process.h"

namespace kelvaro {

// Makes and hooks PRE_WHITELIST and FORW_WHITELIST, unless the DNS server has.
void ensure_garden_chains(Runner& runner);

// Rebuilds PRE_ADMIN, which leads the LAN's administration addresses to the web server.
void rebuild_admin_chain(Runner& runner, const std::string& wan_port);

// Lets every guest reach the maker's services.
void open_builtin_garden(Runner& runner);

// Takes out the base system's "BlockAll" rules, which keep the LAN off the internet until we decide. Pauses 1 s.
void remove_block_all_rules(Runner& runner, Clock& clock);

}  // namespace kelvaro
