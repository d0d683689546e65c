#include "web/poller.h"

#include <sys/epoll.h>

#include <algorithm>

namespace kelvaro {

Poller::Poller() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

bool Poller::watch(int fd) { return control(EPOLL_CTL_ADD, fd, EPOLLIN); }

bool Poller::watch_once(int fd, bool for_writing) {
    const std::uint32_t events = (for_writing ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT;
    return control(EPOLL_CTL_ADD, fd, events) || control(EPOLL_CTL_MOD, fd, events);
}

std::vector<int> Poller::wait(int most, int milliseconds) {
    constexpr int kRoom = 64;
    epoll_event events[kRoom];
    const int count = ::epoll_wait(fd(), events, std::min(most, kRoom), milliseconds);
    std::vector<int> ready(std::max(count, 0));
    std::transform(events, events + ready.size(), ready.begin(), [](const auto& event) { return event.data.fd; });
    return ready;
}

bool Poller::control(int operation, int fd, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    return ::epoll_ctl(epoll_.get(), operation, fd, &event) == 0;
}

}  // namespace kelvaro
