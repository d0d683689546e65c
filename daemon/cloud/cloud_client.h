#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "cloud/http_client.h"
#include "common/address.h"
#include "common/guarded.h"
#include "common/shares.h"

namespace kelvaro {

inline constexpr char kFailureAnswer[] = R"({"Success":false})";

struct CloudAccount {
    std::string api_key;
    std::string api_url;  // without a trailing "/"
};

struct NewUser {
    std::string username;
    std::string password;
    std::string mac;
    std::string internet_plan_id;
    std::string first_name;
    std::string last_name;
    std::string email;
    std::string mobile;
    std::string contact_permission;
    std::string gender;
    std::string birthday;
    std::string custom_field1;
    std::string custom_field2;
    std::string custom_field3;
};

struct AdvertQuery {
    std::string hotspot_mac;
    std::string user_mac;
    std::string age;
    std::string gender;
    int show_connect = 0;
};

// Relays calls to the maker's cloud and reads nothing into what comes back. Each answer is kFailureAnswer when nothing
// does. Any thread may call.
class CloudClient {
public:
    // The calls run in the web server's workers and wait for the cloud, for up to 15 s when it is out. At most
    // `calls_at_once` of them wait together, so that an outage leaves the other workers to logins, redirects and the
    // administrator. One caller's address holds at most half of them, rounded up, as it does the workers, so that
    // with the cloud slow one stranger cannot take them all. A single place stays whole, or nobody could call. A call
    // beyond them is answered kFailureAnswer at once.
    CloudClient(HttpClient& http, std::size_t calls_at_once) : http_(http), calls_at_once_(calls_at_once) {}

    // These two give the first line of the reply. `caller` is the guest's address.
    std::string api_new_user(const CloudAccount& account, const NewUser& user, Ipv4 caller) const;
    std::string api_get_ad(const CloudAccount& account, const AdvertQuery& query, Ipv4 caller) const;

    // The whole reply. The administrator's calls count as those of one caller.
    std::string api_get_net_plans(const CloudAccount& account) const;

private:
    using Query = std::initializer_list<std::pair<std::string_view, std::string_view>>;

    std::string call(const CloudAccount& account, std::string_view path, Query query, std::size_t limit,
                     Ipv4 caller) const;
    std::string call_for_line(const CloudAccount& account, std::string_view path, Query query, Ipv4 caller) const;

    HttpClient& http_;
    const std::size_t calls_at_once_;
    mutable Guarded<Shares> calls_;
};

}  // namespace kelvaro
