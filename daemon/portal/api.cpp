#include "portal/api.h"

#include <algorithm>
#include <iterator>

#include "common/crypto.h"
#include "common/encoding.h"
#include "common/settings.h"
#include "common/text.h"
#include "web/replies.h"

namespace kelvaro {
namespace {

constexpr char kHttpsRefusal[] = R"({"success": false})";

// Empty when it is absent or too long.
std::string input(const Request& request, std::string_view name, std::size_t longest) {
    return mg_get_var(request.form(), name, longest + 1).value_or("");
}

std::string api_get_config(const PortalParts&, const Request&) {
    static_assert(std::size(settings::kPortalAdvertUrls) == 3, "the portal's pages expect three adverts");
    const auto advert = [](std::size_t index) { return json_string(settings::kPortalAdvertUrls[index]); };
    return json_comma_reply(str_format(R"({
  "Success": true,
  "Response": {
    "Id": "1",
    "AccountId": %s,
    "ButtonConnect": true,
    "AdvertOnLogin": false,
    "ShowAdvert": true,
    "PageUrl": %s,
    "AdvertPeriodMinutes": 1,
    "AdvertSeconds": 20,
    "TypeAdvert": 2,
    "AdvertUrlItems": [
      {
        "AdvertUrl": %s
      },
      {
        "AdvertUrl": %s
      },
      {
        "AdvertUrl": %s
      }
    ],
    "LocationId": ""
  }
}
)",
                                       json_string(settings::kPortalAccountId).c_str(),
                                       json_string(settings::kPortalPageUrl).c_str(), advert(0).c_str(),
                                       advert(1).c_str(), advert(2).c_str()));
}

// The portal's key travels in every guest's browser, so it vouches for no one: a guest slows down only itself.
std::string api_speed_limit(const PortalParts& parts, const Request& request) {
    const std::string named = input(request, "ip", 19);
    const bool own = named.empty() || Ipv4::parse(named) == request.remote_ip;
    const bool throttle = leading_int(input(request, "limit_speed", 9)) == 1;
    const bool done = own && parts.hotspot.speed_limit(request.remote_ip, throttle);
    return json_pieces_reply(done ? R"({"Success":true})" : kFailureAnswer);
}

std::string api_get_ad(const PortalParts& parts, const Request& request) {
    const auto mac = parts.arp.arp_get_mac(request.remote_ip);
    if (!mac) return json_comma_reply(kFailureAnswer);

    const auto input_or_zero = [&](std::string_view name) {
        const std::string value = input(request, name, 9);
        return value.empty() ? "0" : value;
    };
    const auto config = parts.config.hotspot_config();
    const AdvertQuery query{parts.profile.gateway_mac, mac->dashed(), input_or_zero("age"), input_or_zero("gender"),
                            config->api_show_connect};
    return json_comma_reply(parts.cloud.api_get_ad({config->api_key, config->api_url}, query, request.remote_ip));
}

std::string api_get_logged(const PortalParts& parts, const Request& request) {
    const auto mac = parts.arp.arp_get_mac(request.remote_ip);
    if (!mac) return json_comma_reply(kFailureAnswer);

    const auto session = parts.session_at(request.remote_ip);
    return json_comma_reply(str_format(R"({
  "Success": true,
  "Response": {
        "IsLogged": %s,
        "Ip": "%s",
        "Mac": "%s"
  }
}
)",
                                       session ? "true" : "false", request.remote_ip.text().c_str(),
                                       (session ? session->mac : *mac).dashed().c_str()));
}

std::string api_is_https(const PortalParts& parts, const Request& request) {
    const auto mac = parts.arp.arp_get_mac(request.remote_ip);
    if (!mac) return json_reply(kHttpsRefusal);
    return json_pieces_reply(str_format(R"({"https":1,"mac":"%s"})", mac->colons().c_str()));
}

std::string api_new_user(const PortalParts& parts, const Request& request) {
    const auto config = parts.config.hotspot_config();
    NewUser user;
    user.username = input(request, "username", 36);
    user.password = input(request, "password", 36);
    if (user.username.empty() || user.password.empty()) {
        user.username = gen_uuid_global();
        user.password = gen_uuid_global();
    }
    user.mac = input(request, "mac", 17);
    user.internet_plan_id = config->api_net_plan;
    user.first_name = input(request, "firstName", 49);
    user.last_name = input(request, "lastName", 49);
    user.email = input(request, "email", 49);
    user.mobile = input(request, "mobile", 49);
    user.contact_permission = input(request, "contactPermission", 9);
    user.gender = input(request, "gender", 9);
    user.birthday = input(request, "birthday", 19);
    user.custom_field1 = input(request, "customField1", 99);
    user.custom_field2 = input(request, "customField2", 99);
    user.custom_field3 = input(request, "customField3", 99);
    return json_comma_reply(parts.cloud.api_new_user({config->api_key, config->api_url}, user, request.remote_ip));
}

struct Route {
    std::string_view path;
    unsigned sets;
    const char* refusal;  // the answer to a request without the portal's key; null where none is needed
    std::string (*reply)(const PortalParts&, const Request&);
};

constexpr unsigned kAllSets = kHotspotOffRoutes | kLoggedInRoutes | kGuestRoutes;

constexpr Route kRoutes[] = {
    {"/api_get_config", kLoggedInRoutes | kGuestRoutes, nullptr, api_get_config},
    {"/api_speed_limit", kAllSets, kNotAuthorized, api_speed_limit},
    {"/api_get_ad", kAllSets, kNotAuthorized, api_get_ad},
    {"/api_get_logged", kAllSets, nullptr, api_get_logged},
    {"/api_is_https", kHotspotOffRoutes | kGuestRoutes, kHttpsRefusal, api_is_https},
    {"/api_new_user", kHotspotOffRoutes | kGuestRoutes, kNotAuthorized, api_new_user},
};

bool has_portal_key(const Request& request) {
    const auto key = request.last_header("SECRET-KEY");
    return key && constant_time_equals(*key, settings::portal_api_key);
}

}  // namespace

bool is_portal_api_path(std::string_view path) {
    return std::any_of(std::begin(kRoutes), std::end(kRoutes), [&](const Route& route) { return route.path == path; });
}

std::optional<std::string> portal_api_reply(const PortalParts& parts, RouteSet set, const Request& request) {
    for (const Route& route : kRoutes) {
        if (route.path != request.uri || (route.sets & set) == 0) continue;
        if (route.refusal && !has_portal_key(request)) return json_reply(route.refusal);
        return route.reply(parts, request);
    }
    return std::nullopt;
}

}  // namespace kelvaro
