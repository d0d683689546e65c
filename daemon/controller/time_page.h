#pragma once

#include "common/process.h"

namespace kelvaro {

// Sets the wall clock from the controller host's time page, and logs what came of it. The device has no clock that
// runs while it is off, and a server refuses the connect tokens of a peer that is 30 s behind.
bool set_clock_from_time_page(Runner& runner);

}  // namespace kelvaro
