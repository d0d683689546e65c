#include "admin/session.h"

#include "common/crypto.h"
#include "common/encoding.h"
#include "common/files.h"
#include "common/settings.h"
#include "common/text.h"
#include "web/passwords.h"

namespace kelvaro {
namespace {

constexpr char kTokenName[] = "sessauth";
constexpr std::size_t kTokenSize = 33;

std::string new_token(std::string_view seed) { return mg_md5({seed, gen_random_digits(16)}); }

std::string record_key(std::string_view user) { return std::string(user) + ':' + settings::admin_realm + ':'; }

// The user's first record decides.
bool matches_digest(std::string_view records, const std::string& user, const std::string& password) {
    const std::string key = record_key(user);
    for (const auto line : split_lines(records)) {
        if (!starts_with(line, key)) continue;
        const auto words = str_tokenize(line.substr(key.size()), " \t\r");
        if (!words.empty()) return constant_time_equals(str_tolower(words.front()), mg_md5({key, password}));
    }
    return false;
}

// A line break would also make two answers of it for passwd.
bool fits_login_form(const std::string& password) {
    return !password.empty() && !has_control_character(password) &&
           percent_encode(password, "*-._ ").size() <= kLongestCredential;
}

}  // namespace

AdminSession::AdminSession(Runner& runner, std::string digest_file)
    : runner_(runner), digest_file_(std::move(digest_file)), admin_token_(new_token("qmqm")) {}

std::optional<std::string> AdminSession::log_in(const std::string& user, const std::string& password) {
    if (!accepts(user, password)) return std::nullopt;
    const std::string token = new_token(user);
    *admin_token_.lock() = token;
    return token;
}

void AdminSession::log_out() { *admin_token_.lock() = new_token(""); }

bool AdminSession::query_check(const Request& request) const {
    return is_token(request.get_query_var(kTokenName, kTokenSize));
}

bool AdminSession::cookie_check(const Request& request) const {
    return is_token(request.mg_get_cookie(kTokenName, kTokenSize));
}

bool AdminSession::set_admin_password(const std::string& password) {
    if (!fits_login_form(password)) return false;
    const std::lock_guard turn(credentials_turn_);
    const auto passwd = runner_.run({{"passwd"}, Output::discard, password + '\n' + password + '\n'});
    if (!passwd || passwd->status != 0) return false;

    const std::string key = record_key("admin");
    return replace_file(digest_file_, key + mg_md5({key, password}) + '\n', 0600);
}

bool AdminSession::accepts(const std::string& user, const std::string& password) {
    if (user.empty() || password.empty() || has_control_character(user)) return false;
    const std::lock_guard turn(credentials_turn_);
    if (!file_exists(digest_file_)) {
        return mg_modify_passwords_file(digest_file_, settings::admin_realm, user, password);
    }
    return matches_digest(read_file(digest_file_).value_or(""), user, password);
}

bool AdminSession::is_token(const std::optional<std::string>& offered) const {
    return offered && constant_time_equals(*offered, *admin_token_.lock());
}

}  // namespace kelvaro
