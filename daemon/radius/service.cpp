#include "radius/service.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "common/clock.h"
#include "radius/attributes.h"
#include "radius/log.h"

namespace kelvaro {
namespace {

using Verdict = AccessAnswer::Verdict;

constexpr std::uint32_t kUnsupportedExtension = 406;
constexpr std::uint32_t kSessionContextNotFound = 503;
constexpr std::uint32_t kResourcesUnavailable = 506;

// How old a Disconnect-Request may be, and how long its duplicate gets the same answer.
constexpr std::chrono::seconds kRequestWindow{300};
// A server that knows the secret could otherwise fill our memory with answers.
constexpr std::size_t kAnswersKept = 256;

const SystemClock system_clock{};

std::optional<std::string> text_of(const RadiusPacket& packet, Attribute attribute) {
    const auto value = packet.radius_find_attr(attribute);
    if (!value) return std::nullopt;
    return std::string(*value);
}

void wait_until_readable(int fd, std::chrono::milliseconds limit) {
    const Instant deadline = Instant::clock::now() + limit;
    pollfd wanted{fd, POLLIN, 0};
    while (limit.count() > 0 && ::poll(&wanted, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
        limit = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Instant::clock::now());
    }
}

}  // namespace

SessionNaming SessionNaming::of(const RadiusPacket& request) {
    return {Ipv4(request.find_integer(attribute::kFramedIpAddress).value_or(0)), text_of(request, attribute::kUserName),
            text_of(request, attribute::kAcctSessionId), text_of(request, attribute::kCallingStationId)};
}

bool SessionNaming::fits(const Client& client) const {
    const auto is_station = [&](const std::string& text) {
        const auto station = Mac::parse(text);
        return station && *station == client.mac;
    };
    return (!user || *user == client.user) && (!session_id || *session_id == client.session_id) &&
           (!calling_station || is_station(*calling_station));
}

RadiusService::RadiusService(RadiusClient& client) : RadiusService(client, system_clock) {}

AccessAnswer RadiusService::authenticate(const Credentials& guest) {
    const UniqueFd answered(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!answered) return {Verdict::not_sent};

    RadiusPacket request = access_request(options(), guest);
    const std::string key(request.authenticator());
    pending_list_.lock()->emplace(key, PendingLogin{answered.get()});
    // A first datagram that could not be sent is sent again from the timer, so the login waits as for any other.
    client_.radius_send_request(std::move(request));
    wait_until_readable(answered.get(), options().login_wait);

    return pending_list_.lock()->extract(key).mapped().answer;
}

void RadiusService::radius_acct_start(const Client& client, std::chrono::seconds waited) {
    client_.radius_send_request(accounting_start(options(), client, waited));
}

void RadiusService::radius_acct_interim(const Client& client) {
    client_.radius_send_request(accounting_interim(options(), client));
}

void RadiusService::radius_acct_stop(const Client& client, Ending ending) {
    client_.radius_send_request(accounting_stop(options(), client, ending));
}

void RadiusService::radius_send_accounting_on(bool probe) {
    if (probe) radius_online_ = false;
    client_.radius_send_request(accounting_on(options(), probe));
}

void RadiusService::radius_thread(const Disconnect& disconnect) {
    for (;;) receive(disconnect);
}

void RadiusService::receive(const Disconnect& disconnect) {
    const auto message = client_.radius_ind();
    if (message && !dispatch(*message, disconnect)) KELVARO_LOG(LOG_ERR, "radius_ind() failed!");
}

bool RadiusService::dispatch(const RadiusMessage& message, const Disconnect& disconnect) {
    switch (message.packet.code()) {
        case RadiusCode::access_accept:
        case RadiusCode::access_reject: on_radius_auth_reply(message); return true;
        case RadiusCode::accounting_response: on_radius_acct_reply(); return true;
        case RadiusCode::disconnect_request: on_radius_disconnect(message, disconnect); return true;
        case RadiusCode::coa_request: refuse_coa(message); return true;
        case RadiusCode::access_challenge:
        case RadiusCode::disconnect_ack:
        case RadiusCode::disconnect_nak:
        case RadiusCode::status_accept:
        case RadiusCode::status_reject: return true;
        default:
            RADIUS_LOG(LOG_WARNING, 0, "Received unknown radius packet %d!", static_cast<int>(message.packet.code()));
            return false;
    }
}

void RadiusService::on_radius_auth_reply(const RadiusMessage& reply) {
    if (!reply.request) return;
    const auto pending = pending_list_.lock();
    const auto found = pending->find(std::string(reply.request->authenticator()));
    if (found == pending->end()) return;
    PendingLogin& login = found->second;
    const bool accepted = reply.packet.code() == RadiusCode::access_accept;
    login.answer =
        accepted ? AccessAnswer{Verdict::accepted, read_grant(reply.packet)} : AccessAnswer{Verdict::rejected};
    ::eventfd_write(login.answered, 1);
}

void RadiusService::on_radius_acct_reply() {
    radius_online_ = true;
    shown_online_ = true;
}

// A recorded request, sent again, must not end whichever session is at its address by then (RFC 5176).
void RadiusService::on_radius_disconnect(const RadiusMessage& request, const Disconnect& disconnect) {
    if (!is_current(request.packet)) {
        // A recording can be sent as fast as a forgery.
        client_.refuse("Disconnect-Request with an Event-Timestamp out of the window!");
        return;
    }
    if (const Answered* before = answered_before(request)) {
        client_.radius_send_coa_reply(before->reply, request);
        return;
    }
    if (!has_room_for_answer()) {
        // Forgetting an answer whose request can still pass would let that request end a session again.
        client_.refuse("Disconnect-Request refused: too many answers kept!");
        auto refusal = RadiusPacket::radius_default_pack(RadiusCode::disconnect_nak);
        refusal.radius_add_attr(attribute::kErrorCause, kResourcesUnavailable);
        answer(std::move(refusal), request, false);
        return;
    }
    const SessionNaming naming = SessionNaming::of(request.packet);
    const bool addressed = request.packet.find_integer(attribute::kFramedIpAddress).has_value();
    const DisconnectOutcome outcome = addressed ? disconnect(naming) : DisconnectOutcome::no_session;
    const bool ended = outcome == DisconnectOutcome::ended;
    auto reply = RadiusPacket::radius_default_pack(ended ? RadiusCode::disconnect_ack : RadiusCode::disconnect_nak);
    // Without an address it is answered as it always was.
    if (addressed && !ended && naming.names_more()) {
        reply.radius_add_attr(attribute::kErrorCause, kSessionContextNotFound);
    }
    answer(std::move(reply), request);
}

// Proxies find their way back by the Proxy-State they added, and each takes off its own, the last (RFC 5176).
void RadiusService::answer(RadiusPacket reply, const RadiusMessage& request, bool kept) {
    for (const auto state : request.packet.radius_find_all(attribute::kProxyState)) {
        reply.radius_add_attr(attribute::kProxyState, state);
    }
    if (kept && request.packet.code() == RadiusCode::disconnect_request) {
        answered_.push_back({request.packet.find_integer(attribute::kEventTimestamp), clock_.now() + kRequestWindow,
                             request.sender.address, request.packet.bytes(), reply});
    }
    client_.radius_send_coa_reply(std::move(reply), request);
}

bool RadiusService::is_current(const RadiusPacket& request) const {
    const auto stamp = request.find_integer(attribute::kEventTimestamp);
    return !stamp || std::llabs(clock_.now_seconds() - std::int64_t{*stamp}) <= kRequestWindow.count();
}

// By the wall clock, as the window is: a stamp ahead of it, or one that a clock set back brings into the window again,
// can still pass.
bool RadiusService::is_past(std::uint32_t stamp) const {
    return clock_.now_seconds() - std::int64_t{stamp} > kRequestWindow.count();
}

// Without a stamp a request passes at any time, so its answer is kept only for the window, and it makes room first.
bool RadiusService::has_room_for_answer() {
    if (answered_.size() < kAnswersKept) return true;
    const auto unstamped =
        std::find_if(answered_.begin(), answered_.end(), [](const Answered& old) { return !old.stamp; });
    if (unstamped == answered_.end()) return false;
    answered_.erase(unstamped);
    return true;
}

const RadiusService::Answered* RadiusService::answered_before(const RadiusMessage& request) {
    const Instant now = clock_.now();
    answered_.erase(
        std::remove_if(answered_.begin(), answered_.end(),
                       [&](const Answered& old) { return old.stamp ? is_past(*old.stamp) : old.until < now; }),
        answered_.end());
    for (const Answered& answered : answered_) {
        if (answered.server == request.sender.address && answered.request == request.packet.bytes()) return &answered;
    }
    return nullptr;
}

void RadiusService::refuse_coa(const RadiusMessage& request) {
    auto refusal = RadiusPacket::radius_default_pack(RadiusCode::coa_nak);
    refusal.radius_add_attr(attribute::kErrorCause, kUnsupportedExtension);
    answer(std::move(refusal), request);
}

}  // namespace kelvaro
