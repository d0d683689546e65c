#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/address.h"
#include "common/clock.h"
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

// The one socket and the requests that wait for a reply. It knows nothing of guests. A request goes to the server
// that answered last, and is sent again from the timer until it is answered or given up: an Access-Request when the
// login has stopped waiting, an Accounting-Request after an hour. Any thread may call, and one receives.
class RadiusClient {
public:
    // None, with the reason logged, when the socket cannot be bound.
    static std::unique_ptr<RadiusClient> radius_create(RadiusOptions options);
    // The clock paces the retransmissions and the wait before an exit.
    static std::unique_ptr<RadiusClient> radius_create(RadiusOptions options, Clock& clock);

    RadiusClient(RadiusOptions options, UniqueFd socket, Clock& clock);

    const RadiusOptions& options() const { return options_; }

    // Queues the request and sends it. When all identifiers are taken it waits, logins ahead of accounting, for one
    // to come free, and the alarm is raised. False when its first datagram could not be sent; it is sent again all
    // the same. False too for a Start or an Accounting-On that finds no room to wait: it is dropped.
    bool radius_send_request(RadiusPacket request);

    // Waits for one datagram, or a second. None when nothing came, or what came was dropped: the refusals are logged
    // at most once a second, so that a flood of them costs little more than their reading. A count that is due
    // is told at every return, whatever came.
    std::optional<RadiusMessage> radius_ind();
    std::optional<RadiusMessage> check(std::string_view datagram, Endpoint sender);

    void radius_send_coa_reply(RadiusPacket reply, const RadiusMessage& request);

    // Counts a request that passed the checks here but is refused all the same. For the receiving thread only.
    void refuse(const char* reason) { refusals_.refuse(Instant::clock::now(), "%s", reason); }

    // Sends again the requests whose time has come, and gives up those whose time is over. The timer calls it once a
    // second; radius_timeout1 does the same, with a line for each, after the alarm.
    void radius_retransmit();
    void radius_timeout1();

    // Before a planned exit: gives the waiting accounting up to `limit` to be answered, sending it again as it falls
    // due, while the receiving thread takes the answers. Returns as soon as none waits; false when some still did.
    bool radius_await_accounting(std::chrono::milliseconds limit);

    bool radius_alarm_get() const { return radius_alarm_; }
    void radius_alarm_set(bool raised) { radius_alarm_ = raised; }

private:
    struct Waiting {
        RadiusPacket packet;
        std::string repeats;  // a later request that says this makes it needless; empty for most
        Instant queued;       // Acct-Delay-Time counts from here
        Instant give_up;
        Ipv4 home;  // the server of its first sending
        Ipv4 server;
        int sent = 0;
        Instant due;  // of the next sending
    };

    struct Queue {
        std::deque<Waiting> waiting;  // sent, each under its own identifier
        std::deque<Waiting> backlog;  // for want of an identifier, logins first
        std::bitset<256> taken;
        std::uint8_t next_id = 0;
        Ipv4 last_server;
        // Each server that has signed a reply with a Message-Authenticator must sign all that follow.
        std::array<bool, 2> signs_replies{};
        bool dropping = false;  // accounting has found no room since the backlog was last below its bound

        std::deque<Waiting>::iterator find(std::uint8_t id);
        // An identifier is free, and accounting holds no more than its share.
        bool identifier_free_for(const RadiusPacket& request) const;
    };

    bool radius_queue_add(RadiusPacket request);
    void retransmit(bool tell);
    bool give_identifier(Queue& queue, Waiting& request) const;
    static bool make_room(Queue& queue, const RadiusPacket& request);
    bool transmit(Waiting& request, Instant now) const;
    void send_backlog(Queue& queue, Instant now) const;
    static bool tells_delay(Waiting& request, Instant now);
    void forget(Queue& queue, const std::deque<Waiting>::iterator& request) const;
    bool is_server(Ipv4 address) const;
    // Each takes a datagram that is well formed, and counts it when it refuses it.
    bool is_genuine_request(std::string_view request, Endpoint sender);
    std::optional<RadiusPacket> take_request_of(std::string_view reply, Endpoint sender);
    bool is_signed_as_required(Queue& queue, std::string_view reply, Ipv4 server, const RadiusPacket& request);
    Endpoint destination(const Waiting& request) const;
    bool send(const RadiusPacket& packet, Endpoint to, const char* complaint = "sendto() failed!") const;

    const RadiusOptions options_;
    const UniqueFd socket_;
    Clock& clock_;
    Guarded<Queue> queue_;
    std::atomic<bool> radius_alarm_{false};
    RefusalLog refusals_;  // only the receiving thread reaches it
};

}  // namespace kelvaro
