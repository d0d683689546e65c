#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/guarded.h"
#include "common/process.h"
#include "web/request.h"

namespace kelvaro {

// The most that the login form's user name or password may take, as the browser encodes it.
inline constexpr std::size_t kLongestCredential = 99;

// The administrator's credentials and the one session: a new login ends the one before. Any thread may call.
class AdminSession {
public:
    explicit AdminSession(Runner& runner, std::string digest_file = "/www/kelvaro/.kvpasswd");

    // The new token, for the right credentials. While there is no digest file, the first to log in sets them.
    std::optional<std::string> log_in(const std::string& user, const std::string& password);
    void log_out();

    // The request carries the token.
    bool query_check(const Request& request) const;
    bool cookie_check(const Request& request) const;

    // For the system's administrator account and for the user "admin", who from then on is the only one.
    // A password that nobody could log in with is refused.
    [[nodiscard]] bool set_admin_password(const std::string& password);

private:
    bool accepts(const std::string& user, const std::string& password);
    bool is_token(const std::optional<std::string>& offered) const;

    Runner& runner_;
    std::string digest_file_;
    std::mutex credentials_turn_;
    Guarded<std::string> admin_token_;
};

}  // namespace kelvaro
