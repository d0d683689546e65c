#include "controller/roaming_messages.h"

#include "common/text.h"

namespace kelvaro {
namespace {

MessageBuilder session_message(MessageType type, const SessionTerms& session) {
    return MessageBuilder(MessageKind::event, type)
        .add(Field::user, session.user)
        .add(Field::client_ip, session.ip.text())
        .add(Field::client_mac, session.mac.dashed())
        .add(Field::down_speed, session.down_speed.text())
        .add(Field::up_speed, session.up_speed.text())
        .add(Field::down_bytes, "0")
        .add(Field::up_bytes, "0")
        .add_number(Field::time_left, session.time_left)
        .add_number(Field::quota, session.quota)
        .add(Field::dev_type, session.dev_type)
        .add(Field::spare, "0");
}

}  // namespace

std::string kctrl_msg_build_logged_device(const SessionTerms& session) {
    return session_message(MessageType::logged_device, session).text();
}

std::string kctrl_msg_build_user_logout(const SessionTerms& session) {
    return session_message(MessageType::user_logout, session).text();
}

std::string kctrl_msg_build_user_active(const SessionTerms& remaining, std::string_view access_point) {
    return session_message(MessageType::user_active, remaining)
        .add(Field::seen_at, access_point)
        .add(Field::handover, "1")
        .text();
}

std::string kctrl_msg_build_device_event(const Mac& station, Ipv4 seen_at) {
    return MessageBuilder(MessageKind::event, MessageType::device_event)
        .add(Field::client_mac, station.dashed())
        .add(Field::seen_ms, "0")
        .add(Field::seen_at, seen_at.text())
        .text();
}

std::optional<SessionTerms> read_session(const Fields& fields) {
    const auto mac = Mac::parse(field_value(fields, Field::client_mac));
    if (!mac) return std::nullopt;
    SessionTerms session;
    session.user = field_value(fields, Field::user, 127);
    session.ip = Ipv4::parse(field_value(fields, Field::client_ip)).value_or(Ipv4());
    session.mac = *mac;
    session.down_speed = Rate(field_value(fields, Field::down_speed, 31));
    session.up_speed = Rate(field_value(fields, Field::up_speed, 31));
    session.time_left = leading_int(field_value(fields, Field::time_left));
    session.quota = parse_number<std::uint64_t>(field_value(fields, Field::quota)).value_or(0);
    session.dev_type = field_value(fields, Field::dev_type, 63);
    return session;
}

}  // namespace kelvaro
