#include "web/workers.h"

#include <algorithm>

#include "common/lifetime.h"

namespace kelvaro {
namespace {

// Well beyond a login's wait for RADIUS and a call to the cloud.
constexpr std::chrono::seconds kStuckAfter(60);

}  // namespace

Workers::Workers(std::size_t count, Work work) : count_(count), work_(std::move(work)) {
    // One more than the count: the last is kept for the watchdog's probe.
    for (std::size_t i = 0; i <= count; ++i) threads_.push_back(start_thread("web worker", [this] { serve(); }));
}

Workers::~Workers() {
    state_.lock()->stopping = true;
    submitted_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void Workers::submit(std::unique_ptr<Exchange> exchange) {
    state_.lock()->waiting.push_back(std::move(exchange));
    submitted_.notify_one();
}

bool Workers::drop_one_of(Ipv4 client) {
    const auto state = state_.lock();
    const auto newest = std::find_if(state->waiting.rbegin(), state->waiting.rend(),
                                     [&](const auto& exchange) { return exchange->client() == client; });
    if (newest == state->waiting.rend()) return false;
    state->waiting.erase(std::next(newest).base());
    return true;
}

void Workers::serve() {
    auto state = state_.lock();
    while (!state->stopping) {
        auto exchange = take_next(*state);
        if (!exchange) {
            submitted_.wait(state.held());
            continue;
        }
        const Ipv4 client = exchange->client();
        state->running.add(client);
        state.held().unlock();
        work_(std::move(exchange));
        state.held().lock();
        state->running.remove(client);
    }
}

bool Workers::may_start(const State& state, Ipv4 client) const {
    if (state.running.total() < count_) return state.running.fits_within_half(client, count_);
    // Workers that are merely busy must not get the daemon restarted. Workers that hang must.
    return client == kLoopbackAddress && Instant::clock::now() - state.last_start < kStuckAfter;
}

// The oldest request among those whose clients hold the fewest workers.
std::unique_ptr<Exchange> Workers::take_next(State& state) const {
    auto best = state.waiting.end();
    std::size_t fewest = count_ + 1;
    for (auto next = state.waiting.begin(); next != state.waiting.end() && fewest > 0; ++next) {
        const Ipv4 client = (*next)->client();
        if (state.running.of(client) >= fewest || !may_start(state, client)) continue;
        best = next;
        fewest = state.running.of(client);
    }
    if (best == state.waiting.end()) return nullptr;

    if (state.running.total() < count_) state.last_start = Instant::clock::now();
    auto exchange = std::move(*best);
    state.waiting.erase(best);
    return exchange;
}

}  // namespace kelvaro
