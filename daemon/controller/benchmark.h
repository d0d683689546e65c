#pragma once

#include "common/clock.h"

namespace kelvaro {

// How fast the processors count, for the election: 60 for a machine that needs a second for one run, and more for a
// faster one. It keeps all of them busy for ten runs.
double kctrl_cpu_bench(int cpu_count, const Clock& clock);

}  // namespace kelvaro
