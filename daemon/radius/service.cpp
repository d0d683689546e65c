#include "radius/service.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>

#include "common/clock.h"
#include "radius/attributes.h"
#include "radius/log.h"

namespace kelvaro {
namespace {

using Verdict = AccessAnswer::Verdict;

constexpr std::uint32_t kUnsupportedExtension = 406;

void wait_until_readable(int fd, std::chrono::milliseconds limit) {
    const Instant deadline = Instant::clock::now() + limit;
    pollfd wanted{fd, POLLIN, 0};
    while (limit.count() > 0 && ::poll(&wanted, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
        limit = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Instant::clock::now());
    }
}

}  // namespace

AccessAnswer RadiusService::authenticate(const Credentials& guest) {
    const UniqueFd answered(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!answered) return {Verdict::not_sent};

    RadiusPacket request = access_request(options(), guest);
    const std::string key(request.authenticator());
    pending_list_.lock()->emplace(key, PendingLogin{answered.get()});
    const bool queued = client_.radius_send_request(std::move(request));
    if (queued) wait_until_readable(answered.get(), options().login_wait);

    const auto login = pending_list_.lock()->extract(key);
    return queued ? login.mapped().answer : AccessAnswer{Verdict::not_sent};
}

void RadiusService::radius_acct_start(const Client& client) {
    client_.radius_send_request(accounting_start(options(), client));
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
    if (!message || !dispatch(*message, disconnect)) KELVARO_LOG(LOG_ERR, "radius_ind() failed!");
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

void RadiusService::on_radius_disconnect(const RadiusMessage& request, const Disconnect& disconnect) {
    const auto address = request.packet.find_integer(attribute::kFramedIpAddress);
    const bool ended = address && disconnect(Ipv4(*address));
    const RadiusCode answer = ended ? RadiusCode::disconnect_ack : RadiusCode::disconnect_nak;
    client_.radius_send_coa_reply(RadiusPacket::radius_default_pack(answer), request);
}

void RadiusService::refuse_coa(const RadiusMessage& request) {
    auto refusal = RadiusPacket::radius_default_pack(RadiusCode::coa_nak);
    refusal.radius_add_attr(attribute::kErrorCause, kUnsupportedExtension);
    client_.radius_send_coa_reply(std::move(refusal), request);
}

}  // namespace kelvaro
