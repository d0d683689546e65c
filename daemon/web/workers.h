#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "web/exchange.h"

namespace kelvaro {

// The threads that run the handler, shared out so that no client can take them all. Any thread may call.
class Workers {
public:
    using Work = std::function<void(std::unique_ptr<Exchange>)>;

    Workers(std::size_t count, Work work);
    ~Workers();

    void submit(std::unique_ptr<Exchange> exchange);

    // Closes the client's newest waiting request. False when it has none.
    bool drop_one_of(Ipv4 client);

private:
    using Queue = std::deque<std::unique_ptr<Exchange>>;

    struct State {
        Queue waiting;
        Shares running;
        Instant last_start;
        bool stopping = false;
    };

    void serve();
    bool may_start(const State& state, Ipv4 client) const;
    std::unique_ptr<Exchange> take_next(State& state) const;

    std::size_t count_;
    Work work_;
    Guarded<State> state_;
    std::condition_variable submitted_;
    std::vector<std::thread> threads_;
};

}  // namespace kelvaro
