#include "service/event_fifos.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "common/log.h"
#include "common/paths.h"

namespace kelvaro {
namespace {

constexpr char kStationFifo[] = "/tmp/hostapd_macs";

UniqueFd open_fifo(const char* path, const char* name) {
    UniqueFd fifo(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fifo) {
        KELVARO_INFO("OPEN %s FIFO: %d", name, fifo.get());
    } else {
        log_msg(LOG_ERR, kInfoTag, 0, 0, "CAN'T OPEN %s FIFO", name);
    }
    return fifo;
}

// One read a pass, so a flood on one pipe cannot starve the other. It holds some eighty notices.
template <typename Notice>
void read_notices(const UniqueFd& fifo, NoticeStream<Notice>& stream,
                  const std::function<void(const Notice&)>& handle) {
    char buffer[4096];
    const ssize_t count = fifo ? ::read(fifo.get(), buffer, sizeof buffer) : 0;
    if (count <= 0) return;
    for (const auto& notice : stream.feed({buffer, static_cast<std::size_t>(count)})) handle(notice);
}

}  // namespace

EventFifos::EventFifos() {
    // A pipe that the DHCP server or an earlier run has made serves as well.
    ::mkfifo(paths::kLeaseFifo, 0666);
    ::mkfifo(kStationFifo, 0666);
    dnsmasq_fifo_fd_ = open_fifo(paths::kLeaseFifo, "DNSMASQ");
    if (dnsmasq_fifo_fd_) hostapd_fifo_fd_ = open_fifo(kStationFifo, "HOSTAPD");
}

void EventFifos::fifo_reader_thread(Clock& clock, const std::function<void(const StationNotice&)>& on_station,
                                    const std::function<void(const LeaseNotice&)>& on_lease) {
    NoticeStream<StationNotice> stations;
    NoticeStream<LeaseNotice> leases;
    for (;;) {
        read_notices(hostapd_fifo_fd_, stations, on_station);
        read_notices(dnsmasq_fifo_fd_, leases, on_lease);
        clock.pause(std::chrono::milliseconds(100));
    }
}

}  // namespace kelvaro
