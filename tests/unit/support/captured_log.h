#pragma once

#include <string>
#include <vector>

namespace kelvaro {

// The records logged since the last call, each as "<priority> record". Nothing reaches the system log.
std::vector<std::string> take_log();

}  // namespace kelvaro
