#pragma once

#include <string>

#include "common/clock.h"
#include "common/process.h"

namespace kelvaro {

// Gives the DNS server's file the local portal's current name and "strict-order", and restarts the server if the name
// was wrong or missing. A file with an "address=" option of someone else's is left alone.
void fix_dnsmasq_conf(Runner& runner, Clock& clock, const std::string& path);

}  // namespace kelvaro
