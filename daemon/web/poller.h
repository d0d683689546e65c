#pragma once

#include <cstdint>
#include <vector>

#include "common/unique_fd.h"

namespace kelvaro {

// An epoll set. Closing a descriptor takes it out.
class Poller {
public:
    Poller();

    // Readable while any of its descriptors is ready. Negative when the set could not be made.
    int fd() const { return epoll_.get(); }

    // Reports the descriptor whenever it is readable.
    [[nodiscard]] bool watch(int fd);

    // Reports it the next time that it is ready, and then not again.
    [[nodiscard]] bool watch_once(int fd, bool for_writing);

    // At most `most` of the ready descriptors, in turn. A negative time waits for ever.
    std::vector<int> wait(int most, int milliseconds);

private:
    bool control(int operation, int fd, std::uint32_t events);

    UniqueFd epoll_;
};

}  // namespace kelvaro
