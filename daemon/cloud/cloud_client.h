#pragma once

#include <string>

#include "cloud/http_client.h"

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
    explicit CloudClient(HttpClient& http) : http_(http) {}

    // These two give the first line of the reply.
    std::string api_new_user(const CloudAccount& account, const NewUser& user) const;
    std::string api_get_ad(const CloudAccount& account, const AdvertQuery& query) const;

    // The whole reply.
    std::string api_get_net_plans(const CloudAccount& account) const;

private:
    HttpClient& http_;
};

}  // namespace kelvaro
