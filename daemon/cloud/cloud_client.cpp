#include "cloud/cloud_client.h"

#include "common/encoding.h"
#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::size_t kLongestLine = 1535;
constexpr std::size_t kLongestPlans = 1 << 20;

// No guest's packets come from it.
constexpr Ipv4 kAdministrator;

}  // namespace

// The start of the reply's body; empty when there is none.
std::string CloudClient::call(const CloudAccount& account, std::string_view path, Query query, std::size_t limit,
                              Ipv4 caller) const {
    const Place place = Place::if_within_half(calls_, caller, calls_at_once_);
    if (!place.held()) return "";
    std::string url = concat({account.api_url, path, "?"});
    for (const auto& [name, value] : query) append(url, {name, "=", percent_encode(value), "&"});
    append(url, {"api_key=", percent_encode(account.api_key)});
    return http_.get(url, {{"Accept", "application/json"}, {"ApiKey", account.api_key}}, limit).value_or("");
}

std::string CloudClient::call_for_line(const CloudAccount& account, std::string_view path, Query query,
                                       Ipv4 caller) const {
    const std::string body = call(account, path, query, kLongestLine, caller);
    return body.empty() ? kFailureAnswer : first_line(body);
}

std::string CloudClient::api_new_user(const CloudAccount& account, const NewUser& user, Ipv4 caller) const {
    return call_for_line(account, "/user/new",
                         {{"userType", "1"},
                          {"username", user.username},
                          {"password", user.password},
                          {"mac", user.mac},
                          {"internetPlanId", user.internet_plan_id},
                          {"firstName", user.first_name},
                          {"lastName", user.last_name},
                          {"email", user.email},
                          {"mobile", user.mobile},
                          {"contactPermission", user.contact_permission},
                          {"gender", user.gender},
                          {"birthday", user.birthday},
                          {"customField1", user.custom_field1},
                          {"customField2", user.custom_field2},
                          {"customField3", user.custom_field3}},
                         caller);
}

std::string CloudClient::api_get_ad(const CloudAccount& account, const AdvertQuery& query, Ipv4 caller) const {
    return call_for_line(account, "/ad",
                         {{"hotspotMAC", query.hotspot_mac},
                          {"userMAC", query.user_mac},
                          {"age", query.age},
                          {"gender", query.gender},
                          {"showConnect", std::to_string(query.show_connect)}},
                         caller);
}

std::string CloudClient::api_get_net_plans(const CloudAccount& account) const {
    const std::string body = call(account, "/internetplan", {}, kLongestPlans + 1, kAdministrator);
    // A list that was cut short would not parse.
    return body.empty() || body.size() > kLongestPlans ? kFailureAnswer : body;
}

}  // namespace kelvaro
