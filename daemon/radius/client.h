#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include "common/address.h"
#include "common/guarded.h"
#include "common/unique_fd.h"
#include "radius/options.h"
#include "radius/packet.h"
#include "radius/refusals.h"

namespace kelvaro {

// A packet that passed every check.
struct RadiusMessage {
    RadiusPacket packet;
    Endpoint sender;
    std::optional<RadiusPacket> request;  // ours, when the packet is a reply
};

// The one socket and the requests that wait for a reply. It knows nothing of guests. A request is sent once, to the
// server that answered last; only a full queue makes us send again. Any thread may call, and one receives.
class RadiusClient {
public:
    // None, with the reason logged, when the socket cannot be bound.
    static std::unique_ptr<RadiusClient> radius_create(RadiusOptions options);

    RadiusClient(RadiusOptions options, UniqueFd socket);

    const RadiusOptions& options() const { return options_; }

    // False when the queue is full: the request is lost, the alarm is raised and the queue flushed.
    bool radius_send_request(RadiusPacket request);

    // Waits for one datagram, or a second. None when nothing came, or what came was dropped: the refusals are logged
    // at most once a second, so that a flood of them costs little more than their reading. A count that is due
    // is told at every return, whatever came.
    std::optional<RadiusMessage> radius_ind();
    std::optional<RadiusMessage> check(std::string_view datagram, Endpoint sender);

    void radius_send_coa_reply(RadiusPacket reply, const RadiusMessage& request);

    // Counts a request that passed the checks here but is refused all the same. For the receiving thread only.
    void refuse(const char* reason) { refusals_.refuse(Instant::clock::now(), "%s", reason); }

    // The flush: sends the waiting requests again, round after round, until the oldest has had its turns and is
    // dropped.
    void radius_timeout1();

    bool radius_alarm_get() const { return radius_alarm_; }
    void radius_alarm_set(bool raised) { radius_alarm_ = raised; }

private:
    struct Waiting {
        RadiusPacket packet;
        Ipv4 server;
        int retrans = 0;
    };

    struct Queue {
        std::deque<Waiting> waiting;  // the oldest first
        std::uint8_t next_id = 0;
        Ipv4 last_server;

        std::deque<Waiting>::iterator find(std::uint8_t id);
    };

    bool radius_queue_add(RadiusPacket request);
    bool flush_oldest();
    bool is_server(Ipv4 address) const;
    // Each takes a datagram that is well formed, and counts it when it refuses it.
    bool is_genuine_request(std::string_view request, Endpoint sender);
    std::optional<RadiusPacket> take_request_of(std::string_view reply, Endpoint sender);
    Endpoint destination(const Waiting& request) const;
    bool send(const RadiusPacket& packet, Endpoint to, const char* complaint = "sendto() failed!") const;

    const RadiusOptions options_;
    const UniqueFd socket_;
    Guarded<Queue> queue_;
    std::atomic<bool> radius_alarm_{false};
    RefusalLog refusals_;  // only the receiving thread reaches it
};

}  // namespace kelvaro
