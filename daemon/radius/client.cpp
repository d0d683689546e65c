#include "radius/client.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "radius/attributes.h"
#include "radius/log.h"

namespace kelvaro {
namespace {

// The retransmissions of RFC 5080: the first after two seconds, each wait then twice the last, up to a bound; two
// datagrams to a server before the next go to the other.
constexpr std::chrono::seconds kFirstWait{2};
constexpr std::chrono::seconds kLongestWait{16};
constexpr int kSendingsPerServer = 2;
// Accounting is what the site is billed by, and a server may be away for a while. A request that waits longer is of
// no more use than its Acct-Delay-Time is credible.
constexpr std::chrono::hours kAccountingPatience{1};
// Accounting holds no more identifiers than this, so that a server whose accounting is down while it answers logins
// still lets guests in: the rest are for logins alone, and accounting beyond it waits for one of its own to come free.
constexpr std::size_t kAccountingIdentifiers = 224;
// What waits for an identifier, about 1 MB: a site of 1,000 sessions has a fraction of it waiting however long its
// server is away, as an Interim-Update replaces the last of its session. Beyond it an Interim-Update makes room, for
// the next tells all it would; a Stop and a login always wait, and a Start or an Accounting-On finds no room.
constexpr std::size_t kMostWaiting = 4096;

constexpr std::uint32_t kStop = 2;
constexpr std::uint32_t kInterimUpdate = 3;
constexpr std::uint32_t kAccountingOn = 7;

// A receiver that waits no longer can tell the last refusals of a flood soon after it ends.
constexpr timeval kReceiveWait{1, 0};
// Room for the answers that come while a flood keeps the receiver busy: a few milliseconds of it by default. The kernel
// grants no more than net.core.rmem_max, which the base system may keep below this; that limit is the administrator's.
constexpr int kReceiveBuffer = 1 << 20;

SystemClock system_clock;

void log_no_such_id(int id) { RADIUS_LOG(LOG_ERR, 0, "No such id in radius queue: %d!", id); }

bool is_accounting(const RadiusPacket& packet) { return packet.code() == RadiusCode::accounting_request; }

// A waiting request is dropped once a later one tells all that it would: an Interim-Update once its session's next
// Interim-Update or its Stop comes, an Accounting-On once the next one for the same NAS-Identifier does. However long a
// server is away, at most one of each then waits. This gives the waiting requests that this one makes needless.
std::string made_needless_by(const RadiusPacket& request) {
    if (!is_accounting(request)) return {};
    const auto status = request.find_integer(attribute::kAcctStatusType);
    const auto text = [&](Attribute attribute) {
        return std::string(request.radius_find_attr(attribute).value_or(""));
    };
    switch (status.value_or(0)) {
        case kStop:
        case kInterimUpdate: return "interim " + text(attribute::kAcctSessionId);
        case kAccountingOn: return "on " + text(attribute::kNasIdentifier);
        default: return {};
    }
}

// The same for the request itself; a Stop is never needless.
std::string needless_once_repeated(const RadiusPacket& request) {
    const auto status = request.find_integer(attribute::kAcctStatusType);
    return status == kStop ? std::string() : made_needless_by(request);
}

std::chrono::seconds wait_after(int sendings) {
    return std::min(kLongestWait, kFirstWait * (1 << std::min(sendings - 1, 8)));
}

}  // namespace

std::unique_ptr<RadiusClient> RadiusClient::radius_create(RadiusOptions options) {
    return radius_create(std::move(options), system_clock);
}

std::unique_ptr<RadiusClient> RadiusClient::radius_create(RadiusOptions options, Clock& clock) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        RADIUS_LOG(LOG_ERR, errno, "socket() failed!");
        return nullptr;
    }
    const sockaddr_in address = Endpoint{options.listen_addr, options.coa_port}.socket_address();
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        RADIUS_LOG(LOG_ERR, errno, "bind() failed!");
        return nullptr;
    }
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &kReceiveWait, sizeof kReceiveWait);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    return std::make_unique<RadiusClient>(std::move(options), std::move(socket), clock);
}

RadiusClient::RadiusClient(RadiusOptions options, UniqueFd socket, Clock& clock)
    : options_(std::move(options)), socket_(std::move(socket)), clock_(clock) {
    queue_.lock()->last_server = options_.server1;
}

bool RadiusClient::Queue::identifier_free_for(const RadiusPacket& request) const {
    if (taken.all()) return false;
    if (!is_accounting(request)) return true;
    const auto held =
        std::count_if(waiting.begin(), waiting.end(), [](const Waiting& entry) { return is_accounting(entry.packet); });
    return static_cast<std::size_t>(held) < kAccountingIdentifiers;
}

std::deque<RadiusClient::Waiting>::iterator RadiusClient::Queue::find(std::uint8_t id) {
    if (!taken[id]) return waiting.end();
    return std::find_if(waiting.begin(), waiting.end(), [id](const Waiting& entry) { return entry.packet.id() == id; });
}

bool RadiusClient::radius_send_request(RadiusPacket request) { return radius_queue_add(std::move(request)); }

bool RadiusClient::radius_queue_add(RadiusPacket request) {
    const Instant now = clock_.now();
    const auto patience = is_accounting(request) ? std::chrono::milliseconds(kAccountingPatience) : options_.login_wait;
    // A request that was put off before it came here has told its delay from then on.
    const std::chrono::seconds delay(request.find_integer(attribute::kAcctDelayTime).value_or(0));
    Waiting entry{std::move(request), {}, now - delay, now + patience, {}, {}, 0, now};
    entry.repeats = needless_once_repeated(entry.packet);
    const std::string needless = made_needless_by(entry.packet);

    const auto queue = queue_.lock();
    auto& backlog = queue->backlog;
    if (backlog.size() < kMostWaiting) queue->dropping = false;
    if (!needless.empty()) {
        const auto repeated = [&](const Waiting& other) { return other.repeats == needless; };
        backlog.erase(std::remove_if(backlog.begin(), backlog.end(), repeated), backlog.end());
        const auto before = std::find_if(queue->waiting.begin(), queue->waiting.end(), repeated);
        if (before != queue->waiting.end()) forget(*queue, before);
    }
    // A login waits only behind logins; accounting behind all that wait.
    const bool behind =
        is_accounting(entry.packet) ? !backlog.empty() : !backlog.empty() && !is_accounting(backlog.front().packet);
    if (behind || !queue->identifier_free_for(entry.packet)) {
        // One line, and one alarm, for each time the queue fills, however many wait then.
        if (backlog.empty()) {
            RADIUS_LOG(LOG_ERR, 0, "radius queue is full! id = %d", queue->next_id);
            radius_alarm_set(true);
        }
        if (!make_room(*queue, entry.packet)) return false;
        const auto behind_logins = is_accounting(entry.packet)
                                       ? backlog.end()
                                       : std::find_if(backlog.begin(), backlog.end(),
                                                      [](const Waiting& other) { return is_accounting(other.packet); });
        backlog.insert(behind_logins, std::move(entry));
        send_backlog(*queue, now);  // a request made needless above may have left an identifier
        return true;
    }
    give_identifier(*queue, entry);
    entry.home = queue->last_server;
    Waiting& sent = queue->waiting.emplace_back(std::move(entry));
    return transmit(sent, now);
}

bool RadiusClient::make_room(Queue& queue, const RadiusPacket& request) {
    auto& backlog = queue.backlog;
    const auto status = request.find_integer(attribute::kAcctStatusType);
    if (backlog.size() < kMostWaiting || !is_accounting(request) || status == kStop) return true;
    const auto interim = std::find_if(backlog.begin(), backlog.end(), [](const Waiting& other) {
        return other.packet.find_integer(attribute::kAcctStatusType) == kInterimUpdate;
    });
    if (interim != backlog.end()) {
        backlog.erase(interim);
        return true;
    }
    // Once for each time it fills.
    if (!std::exchange(queue.dropping, true)) RADIUS_LOG(LOG_ERR, 0, "radius queue is full! request dropped");
    return false;
}

// The first free identifier from next_id on. It is covered by the authenticators, which are made here.
bool RadiusClient::give_identifier(Queue& queue, Waiting& request) const {
    for (int step = 0; step < 256; ++step) {
        const auto id = static_cast<std::uint8_t>(queue.next_id + step);
        if (queue.taken[id]) continue;
        queue.taken.set(id);
        queue.next_id = static_cast<std::uint8_t>(id + 1);
        request.packet.set_id(id);
        request.packet.sign_message_authenticator(options_.shared_secret);
        if (is_accounting(request.packet)) request.packet.sign(options_.shared_secret);
        return true;
    }
    return false;
}

// Two sendings to a server, then two to the other, and so on: the server that answers is the one for what follows.
bool RadiusClient::transmit(Waiting& request, Instant now) const {
    const bool to_home = (request.sent / kSendingsPerServer) % 2 == 0;
    const Ipv4 other =
        request.home == options_.server1 ? options_.server2.value_or(options_.server1) : options_.server1;
    request.server = to_home ? request.home : other;
    ++request.sent;
    request.due = now + wait_after(request.sent);
    return send(request.packet, destination(request),
                request.sent == 1 ? "sendto() failed!" : "radius1 sendto() failed!");
}

// True when the request is accounting and its Acct-Delay-Time has changed, to the whole seconds since it was queued.
bool RadiusClient::tells_delay(Waiting& request, Instant now) {
    if (!is_accounting(request.packet)) return false;
    const auto delay = std::chrono::duration_cast<std::chrono::seconds>(now - request.queued).count();
    const auto told = request.packet.find_integer(attribute::kAcctDelayTime);
    if (told == delay || (!told && delay == 0)) return false;
    request.packet.set_integer(attribute::kAcctDelayTime, static_cast<std::uint32_t>(delay));
    return true;
}

void RadiusClient::forget(Queue& queue, const std::deque<Waiting>::iterator& request) const {
    queue.taken.reset(request->packet.id());
    queue.waiting.erase(request);
}

void RadiusClient::send_backlog(Queue& queue, Instant now) const {
    while (!queue.backlog.empty()) {
        Waiting& next = queue.backlog.front();
        if (next.give_up <= now) {
            if (is_accounting(next.packet)) RADIUS_LOG(LOG_WARNING, 0, "radius_timeout1 called - second case");
            queue.backlog.pop_front();
            continue;
        }
        // Logins wait ahead of accounting, so none behind this one could go either.
        if (!queue.identifier_free_for(next.packet)) return;
        tells_delay(next, now);
        give_identifier(queue, next);
        next.home = queue.last_server;
        Waiting& sent = queue.waiting.emplace_back(std::move(next));
        queue.backlog.pop_front();
        transmit(sent, now);
    }
}

void RadiusClient::radius_retransmit() { retransmit(false); }

void RadiusClient::radius_timeout1() {
    RADIUS_LOG(LOG_WARNING, 0, "radius_timeout1 called - start");
    bool empty = false;
    {
        const auto queue = queue_.lock();
        empty = queue->waiting.empty() && queue->backlog.empty();
    }
    if (!empty) {
        retransmit(true);
        return;
    }
    RADIUS_LOG(LOG_WARNING, 0, "radius_timeout1 called - third case");
    log_no_such_id(-1);
    RADIUS_LOG(LOG_WARNING, 0, "radius1 Matching request was not found in queue: %d!", -1);
}

void RadiusClient::retransmit(bool tell) {
    const Instant now = clock_.now();
    const auto queue = queue_.lock();
    for (auto request = queue->waiting.begin(); request != queue->waiting.end();) {
        if (request->due > now) {
            ++request;
            continue;
        }
        if (request->give_up <= now) {
            // A login has been told of its time-out already; lost accounting is worth a line.
            if (is_accounting(request->packet)) RADIUS_LOG(LOG_WARNING, 0, "radius_timeout1 called - second case");
            const auto id = request->packet.id();
            request = queue->waiting.erase(request);
            queue->taken.reset(id);
            continue;
        }
        if (tell) RADIUS_LOG(LOG_WARNING, 0, "radius_timeout1 called - first case");
        // The server dates the event by the delay (RFC 2866), so a datagram that tells a new one is a new request
        // (RFC 5080): another identifier and its own authenticator. With no identifier free it goes again as it was,
        // for a datagram that changed under its identifier could be taken for the one the server has answered.
        const auto old_id = request->packet.id();
        if (!queue->taken.all() && tells_delay(*request, now)) {
            give_identifier(*queue, *request);
            queue->taken.reset(old_id);
        }
        transmit(*request, now);
        ++request;
    }
    send_backlog(*queue, now);
}

bool RadiusClient::radius_await_accounting(std::chrono::milliseconds limit) {
    // Answers that come at once end the wait within a look or two.
    constexpr std::chrono::milliseconds kLook{20};
    const Instant deadline = clock_.now() + limit;
    Instant next_pass = clock_.now() + std::chrono::seconds(1);
    for (;;) {
        {
            const auto queue = queue_.lock();
            const auto accounting = [](const Waiting& entry) { return is_accounting(entry.packet); };
            if (std::none_of(queue->waiting.begin(), queue->waiting.end(), accounting) &&
                std::none_of(queue->backlog.begin(), queue->backlog.end(), accounting)) {
                return true;
            }
        }
        const Instant now = clock_.now();
        if (now >= deadline) return false;
        if (now >= next_pass) {
            retransmit(false);
            next_pass = now + std::chrono::seconds(1);
        }
        clock_.pause(kLook);
    }
}

std::optional<RadiusMessage> RadiusClient::radius_ind() {
    char datagram[RadiusPacket::kMaxSize];
    sockaddr_in sender{};
    socklen_t sender_size = sizeof sender;
    const ssize_t size =
        ::recvfrom(socket_.get(), datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&sender), &sender_size);
    std::optional<RadiusMessage> message;
    if (size > 0) {
        message = check({datagram, static_cast<std::size_t>(size)}, Endpoint::from(sender));
    } else if (size == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        RADIUS_LOG(LOG_ERR, size < 0 ? errno : 0, "recvfrom() failed");
    }
    // Steady genuine traffic spares the receiver a whole quiet second, and the next refusal may be long in coming.
    refusals_.tell_if_due(Instant::clock::now());
    return message;
}

// A forgery is refused before anything is copied or allocated for it.
std::optional<RadiusMessage> RadiusClient::check(std::string_view datagram, Endpoint sender) {
    if (const auto wrong = RadiusPacket::malformation(datagram)) {
        Malformation::Text complaint;
        wrong->describe(complaint);
        refusals_.refuse(Instant::clock::now(), "%s", complaint.data());
        return std::nullopt;
    }
    const auto code = static_cast<RadiusCode>(datagram[0]);
    if (code == RadiusCode::disconnect_request || code == RadiusCode::coa_request) {
        if (!is_genuine_request(datagram, sender)) return std::nullopt;
        return RadiusMessage{RadiusPacket::parse(datagram).value(), sender, std::nullopt};
    }
    auto request = take_request_of(datagram, sender);
    if (!request) return std::nullopt;
    return RadiusMessage{RadiusPacket::parse(datagram).value(), sender, std::move(request)};
}

bool RadiusClient::is_server(Ipv4 address) const { return address == options_.server1 || address == options_.server2; }

bool RadiusClient::is_genuine_request(std::string_view request, Endpoint sender) {
    if (!is_server(sender.address)) {
        refusals_.refuse(Instant::clock::now(), "Received radius request from wrong address %.8x!",
                         sender.address.value());
        return false;
    }
    if (!RadiusPacket::datagram_is_signed(request, options_.shared_secret)) {
        refusals_.refuse(Instant::clock::now(), "Authenticator did not match MD5 of packet!");
        return false;
    }
    if (RadiusPacket::message_authenticator_matches(request, options_.shared_secret) == false) {
        refusals_.refuse(Instant::clock::now(), "Message-Authenticator did not match packet!");
        return false;
    }
    return true;
}

std::optional<RadiusPacket> RadiusClient::take_request_of(std::string_view reply, Endpoint sender) {
    if (!is_server(sender.address)) {
        refusals_.refuse(Instant::clock::now(), "Received radius reply from wrong address %.8x!",
                         sender.address.value());
        return std::nullopt;
    }
    if (sender.port != options_.auth_port && sender.port != options_.acct_port) {
        refusals_.refuse(Instant::clock::now(), "Received radius packet from wrong port %.4x!", sender.port);
        return std::nullopt;
    }
    const auto id = static_cast<std::uint8_t>(reply[1]);
    const auto queue = queue_.lock();
    const auto entry = queue->find(id);
    if (entry == queue->waiting.end()) {
        refusals_.refuse(Instant::clock::now(), "Matching request was not found in queue: %d!", id);
        return std::nullopt;
    }
    // The request stays in the queue, or anyone could cancel it with a forgery.
    if (!RadiusPacket::datagram_is_signed(reply, options_.shared_secret, &entry->packet)) {
        refusals_.refuse(Instant::clock::now(), "Authenticator does not match request!");
        return std::nullopt;
    }
    if (!is_signed_as_required(*queue, reply, sender.address, entry->packet)) return std::nullopt;
    queue->taken.reset(id);
    RadiusPacket request = std::move(entry->packet);
    queue->waiting.erase(entry);
    queue->last_server = sender.address;
    send_backlog(*queue, clock_.now());
    return request;
}

// Whoever can see an Access-Request can forge an answer to it that the authenticator alone would let pass
// (CVE-2024-3596, "BlastRADIUS"); its Message-Authenticator is what a forger cannot make. A server that signs with one
// signs every answer to a login, so from the first on its answers without one are forgeries.
bool RadiusClient::is_signed_as_required(Queue& queue, std::string_view reply, Ipv4 server,
                                         const RadiusPacket& request) {
    const auto matches = RadiusPacket::message_authenticator_matches(reply, options_.shared_secret, &request);
    bool& signs = queue.signs_replies[server == options_.server1 ? 0 : 1];
    if (matches == false) {
        refusals_.refuse(Instant::clock::now(), "Message-Authenticator does not match request!");
        return false;
    }
    if (matches) {
        signs = signs || request.code() == RadiusCode::access_request;
        return true;
    }
    if (signs && request.code() == RadiusCode::access_request) {
        refusals_.refuse(Instant::clock::now(), "Received radius reply without Message-Authenticator!");
        return false;
    }
    return true;
}

void RadiusClient::radius_send_coa_reply(RadiusPacket reply, const RadiusMessage& request) {
    reply.set_id(request.packet.id());
    reply.sign(options_.shared_secret, &request.packet);
    send(reply, request.sender);
}

Endpoint RadiusClient::destination(const Waiting& request) const {
    const bool accounting = request.packet.code() == RadiusCode::accounting_request;
    return {request.server, accounting ? options_.acct_port : options_.auth_port};
}

bool RadiusClient::send(const RadiusPacket& packet, Endpoint to, const char* complaint) const {
    const sockaddr_in address = to.socket_address();
    const std::string& bytes = packet.bytes();
    // Never waits: logins and logouts are queued behind whoever sends, and a dead uplink can fill the socket's buffer.
    const bool sent = ::sendto(socket_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT,
                               reinterpret_cast<const sockaddr*>(&address), sizeof address) >= 0;
    if (!sent) RADIUS_LOG(LOG_ERR, errno, "%s", complaint);
    return sent;
}

}  // namespace kelvaro
