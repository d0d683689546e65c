#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>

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

// What we ask of the RADIUS servers, and what we do with what they send. Any thread may call.
class RadiusService {
public:
    // Ends the session at an address; false when there is none.
    using Disconnect = std::function<bool(Ipv4)>;

    explicit RadiusService(RadiusClient& client) : client_(client) {}

    const RadiusOptions& options() const { return client_.options(); }

    // Returns with the answer, or after the options' login_wait.
    AccessAnswer authenticate(const Credentials& guest);

    void radius_acct_start(const Client& client);
    void radius_acct_interim(const Client& client);
    void radius_acct_stop(const Client& client, Ending ending);

    // A probe first clears radius_online, which its answer sets again.
    void radius_send_accounting_on(bool probe);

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

    bool dispatch(const RadiusMessage& message, const Disconnect& disconnect);
    void on_radius_auth_reply(const RadiusMessage& reply);
    void on_radius_acct_reply();
    void on_radius_disconnect(const RadiusMessage& request, const Disconnect& disconnect);
    void refuse_coa(const RadiusMessage& request);

    RadiusClient& client_;
    // By the request's authenticator: an identifier comes round again, and could hand one guest another's answer.
    Guarded<std::map<std::string, PendingLogin>> pending_list_;
    std::atomic<bool> radius_online_{false};
    std::atomic<bool> shown_online_{false};
};

}  // namespace kelvaro
