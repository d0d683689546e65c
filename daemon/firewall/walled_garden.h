#pragma once

#include "common/address.h"
#include "common/process.h"

namespace kelvaro {

enum class GardenChange { open, close };

// Lets every guest reach an address, or no longer. One that is opened twice has one set of rules.
void whitelist_host(Runner& runner, GardenChange change, Ipv4 address);

}  // namespace kelvaro
