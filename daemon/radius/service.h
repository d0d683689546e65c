#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/guarded.h"
#include "radius/client.h"
#include "radius/grant.h"
#include "radius/requests.h"

namespace kelvaro {

struct AccessAnswer {
    enum class Verdict { accepted, rejected, timeout, not_sent };

    Verdict verdict = Verdict::timeout;
    Grant grant;
};

// The session that a Disconnect-Request names: by its address, and by what else the server says of it.
struct SessionNaming {
    Ipv4 ip;
    std::optional<std::string> user;
    std::optional<std::string> session_id;
    std::optional<std::string> calling_station;  // as the server writes it

    static SessionNaming of(const RadiusPacket& request);

    // It says more than the address, and then it is obeyed only where all of that is true.
    bool names_more() const { return user || session_id || calling_station; }
    bool fits(const Client& client) const;
};

enum class DisconnectOutcome { ended, no_session, other_session };

// What we ask of the RADIUS servers, and what we do with what they send. Any thread may call.
class RadiusService {
public:
    // Ends the session that the naming fits, if it is at that address.
    using Disconnect = std::function<DisconnectOutcome(const SessionNaming&)>;

    explicit RadiusService(RadiusClient& client);
    // The clock tells the age of Disconnect-Requests.
    RadiusService(RadiusClient& client, const Clock& clock) : client_(client), clock_(clock) {}

    const RadiusOptions& options() const { return client_.options(); }

    // Returns with the answer, or after the options' login_wait.
    AccessAnswer authenticate(const Credentials& guest);

    // `waited`: how long the Start was put off before it could go.
    void radius_acct_start(const Client& client, std::chrono::seconds waited = {});
    void radius_acct_interim(const Client& client);
    void radius_acct_stop(const Client& client, Ending ending);

    // A probe first clears radius_online, which its answer sets again.
    void radius_send_accounting_on(bool probe);

    // Before a planned exit, so that a lost datagram loses no Stop: waits up to ten seconds, and no longer than it
    // takes the server to answer all the accounting that waits.
    void radius_await_accounting() { client_.radius_await_accounting(std::chrono::seconds(10)); }

    // An Accounting-Response has come since the last probe.
    bool radius_online() const { return radius_online_; }

    // "Online" or "Offline". An answer shows at once, its absence only with the next refresh.
    const char* radius_status_text() const { return shown_online_ ? "Online" : "Offline"; }
    void refresh_status_text() { shown_online_ = radius_online(); }

    // The body of the thread that receives, and one turn of its loop.
    [[noreturn]] void radius_thread(const Disconnect& disconnect);
    void receive(const Disconnect& disconnect);

private:
    struct PendingLogin {
        int answered;  // the waiter's eventfd: unlike GCC 8's condition variables, poll() ignores the wall clock
        AccessAnswer answer;
    };

    // A Disconnect-Request as it came, and our answer to it, for as long as the request would pass again.
    struct Answered {
        std::optional<std::uint32_t> stamp;  // kept until it is too old to pass
        Instant until;                       // without a stamp: kept for the window, and the first to make room
        Ipv4 server;
        std::string request;
        RadiusPacket reply;
    };

    bool dispatch(const RadiusMessage& message, const Disconnect& disconnect);
    void on_radius_auth_reply(const RadiusMessage& reply);
    void on_radius_acct_reply();
    void on_radius_disconnect(const RadiusMessage& request, const Disconnect& disconnect);
    bool is_current(const RadiusPacket& request) const;
    bool is_past(std::uint32_t stamp) const;
    bool has_room_for_answer();
    const Answered* answered_before(const RadiusMessage& request);
    void refuse_coa(const RadiusMessage& request);
    void answer(RadiusPacket reply, const RadiusMessage& request, bool kept = true);

    RadiusClient& client_;
    const Clock& clock_;
    std::deque<Answered> answered_;  // the oldest first; only the receiving thread reaches it
    // By the request's authenticator: an identifier comes round again, and could hand one guest another's answer.
    Guarded<std::map<std::string, PendingLogin>> pending_list_;
    std::atomic<bool> radius_online_{false};
    std::atomic<bool> shown_online_{false};
};

}  // namespace kelvaro
