#include "controller/benchmark.h"

#include <vector>

#include "common/lifetime.h"

namespace kelvaro {
namespace {

constexpr int kStepsPerRun = 20'000'000;
constexpr int kRuns = 10;

void count_to(int share) {
    // Volatile, so that every step is a store that the compiler cannot drop.
    for (volatile int counter = 1; counter <= share;) counter = counter + 1;
}

double seconds_for_a_run(int cpu_count, const Clock& clock) {
    const Instant start = clock.now();
    std::vector<std::thread> workers(static_cast<std::size_t>(cpu_count));
    for (auto& worker : workers) worker = start_thread("benchmark", [=] { count_to(kStepsPerRun / cpu_count); });
    for (auto& worker : workers) worker.join();
    return std::chrono::duration<double>(clock.now() - start).count();
}

}  // namespace

double kctrl_cpu_bench(int cpu_count, const Clock& clock) {
    double runs_per_second = 0.0;
    for (int run = 0; run < kRuns; ++run) runs_per_second += 1.0 / seconds_for_a_run(cpu_count, clock);
    return 60.0 * runs_per_second / kRuns;
}

}  // namespace kelvaro
