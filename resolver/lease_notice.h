#pragma once

#include <string>

#include "common/address.h"

namespace kelvaro {

// Writes "|MAC|address|Unix milliseconds|" and a NUL into the daemon's pipe, without ever waiting for it.
// False when the pipe cannot be opened, as when nobody reads it.
bool send_lease_notice(const std::string& pipe_path, const Mac& client, Ipv4 address);

}  // namespace kelvaro
