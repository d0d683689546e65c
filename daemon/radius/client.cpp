#include "radius/client.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "radius/log.h"

namespace kelvaro {
namespace {

// The flush sends a request twice more to its own server, and then four times to the other.
constexpr int kResendsToOwnServer = 2;
constexpr int kResends = 6;

// A receiver that waits no longer can tell the last refusals of a flood soon after it ends.
constexpr timeval kReceiveWait{1, 0};
// Room for the answers that come while a flood keeps the receiver busy: a few milliseconds of it by default. The kernel
// grants no more than net.core.rmem_max, which the base system may keep below this; that limit is the administrator's.
constexpr int kReceiveBuffer = 1 << 20;

void log_no_such_id(int id) { RADIUS_LOG(LOG_ERR, 0, "No such id in radius queue: %d!", id); }

}  // namespace

std::unique_ptr<RadiusClient> RadiusClient::radius_create(RadiusOptions options) {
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
    return std::make_unique<RadiusClient>(std::move(options), std::move(socket));
}

RadiusClient::RadiusClient(RadiusOptions options, UniqueFd socket)
    : options_(std::move(options)), socket_(std::move(socket)), queue_(Queue{{}, 0, options_.server1}) {}

std::deque<RadiusClient::Waiting>::iterator RadiusClient::Queue::find(std::uint8_t id) {
    return std::find_if(waiting.begin(), waiting.end(), [id](const Waiting& entry) { return entry.packet.id() == id; });
}

bool RadiusClient::radius_send_request(RadiusPacket request) {
    if (radius_queue_add(std::move(request))) return true;
    radius_alarm_set(true);
    radius_timeout1();
    return false;
}

bool RadiusClient::radius_queue_add(RadiusPacket request) {
    const auto queue = queue_.lock();
    if (queue->find(queue->next_id) != queue->waiting.end()) {
        RADIUS_LOG(LOG_ERR, 0, "radius queue is full! id = %d", queue->next_id);
        return false;
    }
    request.set_id(queue->next_id++);
    if (request.code() == RadiusCode::accounting_request) request.sign(options_.shared_secret);
    const Waiting& entry = queue->waiting.emplace_back(Waiting{std::move(request), queue->last_server});
    send(entry.packet, destination(entry));
    return true;
}

void RadiusClient::radius_timeout1() {
    RADIUS_LOG(LOG_WARNING, 0, "radius_timeout1 called - start");
    while (flush_oldest()) {
    }
}

// True when the flush goes on.
bool RadiusClient::flush_oldest() {
    const auto queue = queue_.lock();
    if (queue->waiting.empty()) {
        RADIUS_LOG(LOG_WARNING, 0, "radius_timeout1 called - third case");
        log_no_such_id(-1);
        RADIUS_LOG(LOG_WARNING, 0, "radius1 Matching request was not found in queue: %d!", -1);
        return false;
    }
    RADIUS_LOG(LOG_WARNING, 0, "radius_timeout1 called - first case");
    Waiting oldest = std::move(queue->waiting.front());
    queue->waiting.pop_front();
    if (oldest.retrans >= kResends) {
        RADIUS_LOG(LOG_WARNING, 0, "radius_timeout1 called - second case");
        return false;
    }
    if (oldest.retrans++ == kResendsToOwnServer && options_.server2) {
        oldest.server = oldest.server == options_.server1 ? *options_.server2 : options_.server1;
    }
    const Waiting& entry = queue->waiting.emplace_back(std::move(oldest));
    return send(entry.packet, destination(entry), "radius1 sendto() failed!");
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
    std::string complaint;
    if (!RadiusPacket::well_formed(datagram, complaint)) {
        refusals_.refuse(Instant::clock::now(), "%s", complaint.c_str());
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
    RadiusPacket request = std::move(entry->packet);
    queue->waiting.erase(entry);
    queue->last_server = sender.address;
    return request;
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
