#include "controller/roaming_handler.h"

#include "common/text.h"
#include "controller/group_log.h"
#include "controller/roaming_messages.h"

namespace kelvaro {
namespace {

// The guest as the sender wrote it, for the log.
struct Guest {
    explicit Guest(const Fields& fields)
        : user(field_value(fields, Field::user, 127)),
          mac(field_value(fields, Field::client_mac, 31)),
          ip(field_value(fields, Field::client_ip, 31)) {}

    std::string user;
    std::string mac;
    std::string ip;
};

}  // namespace

void RoamingHandler::apply(MessageType type, const Fields& fields) {
    switch (type) {
        case MessageType::logged_device: kctrl_msg_handle_logged_device(fields); break;
        case MessageType::user_active: kctrl_msg_handle_user_active(fields); break;
        case MessageType::user_logout: kctrl_msg_handle_user_logout(fields); break;
        case MessageType::device_event: kctrl_msg_handle_device_event(fields); break;
        case MessageType::kick: kctrl_msg_handle_kick_user(fields); break;
        default: break;
    }
}

void RoamingHandler::kctrl_msg_handle_logged_device(const Fields& fields) {
    const Guest guest(fields);
    const auto session = read_session(fields);
    const bool held = session && roaming_.logged_in_elsewhere(*session);
    KELVARO_GROUP_INFO("%sREADY ACCEPT DEVICE - USER:%s MAC:%s LOGED ON OTHER ROUTER WITH IP:%s",
                       held ? "" : "UNSUCCESSFUL TO ADD ", guest.user.c_str(), guest.mac.c_str(), guest.ip.c_str());
}

void RoamingHandler::kctrl_msg_handle_user_active(const Fields& fields) {
    const auto session = read_session(fields);
    if (!session) return;
    const Ipv4 local_ip = group_.lock()->local_ip;
    if (leading_int(field_value(fields, Field::handover)) != 1) {
        roaming_.import_session(*session);
    } else if (field_value(fields, Field::seen_at) == local_ip.text()) {
        take_over(*session);
    }
}

void RoamingHandler::take_over(const SessionTerms& session) {
    using Outcome = Roaming::Handover::Outcome;
    const std::string mac = session.mac.dashed();
    const auto [outcome, address] = roaming_.take_over(session, [&](Ipv4 located) {
        KELVARO_GROUP_INFO("NEW ACTIVE MAC: %s IP: %s", mac.c_str(), located.text().c_str());
    });
    const std::string ip = address.text();
    if (outcome == Outcome::active) KELVARO_GROUP_INFO("MAC: %s IS ACTIVE", mac.c_str());
    if (outcome == Outcome::refused) KELVARO_GROUP_INFO("UNSUCCESSFULLY ADDED MAC: %s IP: %s", mac.c_str(), ip.c_str());
}

void RoamingHandler::kctrl_msg_handle_user_logout(const Fields& fields) {
    const Guest guest(fields);
    const auto mac = Mac::parse(guest.mac);
    const bool closed = mac && roaming_.logged_out_elsewhere(*mac);
    KELVARO_GROUP_INFO("%sREMOTE BROADCAST LOGOUT AND DELETE USER:%s MAC:%s", closed ? "" : "UNSUCCESSFULLY ",
                       guest.user.c_str(), guest.mac.c_str());
}

void RoamingHandler::kctrl_msg_handle_device_event(const Fields& fields) {
    const auto mac = Mac::parse(field_value(fields, Field::client_mac));
    const std::string access_point = field_value(fields, Field::seen_at, 15);
    if (!mac) return;
    roaming_.seen_elsewhere(*mac, access_point, [&](const std::string& user) {
        KELVARO_GROUP_INFO("USER: %s MAC: %s IS NOW ACTIVE %d ms on AP WAN IP: %s", user.c_str(), mac->dashed().c_str(),
                           leading_int(field_value(fields, Field::seen_ms)), access_point.c_str());
    });
}

void RoamingHandler::kctrl_msg_handle_kick_user(const Fields& fields) {
    if (const auto mac = Mac::parse(field_value(fields, Field::kicked_mac))) roaming_.kick(*mac);
}

}  // namespace kelvaro
