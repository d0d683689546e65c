// The text that every peer-link payload holds:  SOH kind ENQ type STX (TAB code length value)* ETX EOT
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

inline constexpr char kSoh = '\x01';
inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';
inline constexpr char kEot = '\x04';
inline constexpr char kEnq = '\x05';

// A payload holds 1200 bytes, and the text travels with its NUL.
inline constexpr std::size_t kLongestMessage = 1199;

enum class MessageKind : char { request = '1', event = '2', answer = '3' };

enum class MessageType {
    push = 2,
    status = 4,
    settings = 5,
    logged_device = 50,
    user_active = 51,
    user_logout = 52,
    device_event = 70,
    stats = 71,
    kick = 84,
};

enum class Field {
    master_mac = 10,
    points = 11,
    mac = 12,
    model = 13,
    ip = 14,
    replied = 15,
    is_master = 16,
    ssid = 17,
    guest_ssid = 18,
    radio_disabled = 19,
    guest_disabled = 20,
    guest_key = 21,
    channels = 22,
    powers = 23,
    https_redir = 24,
    auto_update = 25,
    reboot = 26,
    dns_web_filtering = 27,
    dns_web_filter_ip = 28,
    public_ip = 29,
    uptime = 30,
    clients = 33,
    autostart_cfg = 34,
    autostart_run = 35,
    max_inactive_time = 36,
    reserved = 37,
    lan_dns = 38,
    facebook = 40,
    linkedin = 41,
    twitter = 42,
    google = 43,
    instagram = 44,
    vkontakte = 45,
    youtube = 46,
    paypal = 47,
    custom_whitelist = 48,
    user = 53,
    client_ip = 54,
    client_mac = 55,
    down_speed = 56,
    up_speed = 57,
    down_bytes = 58,
    up_bytes = 59,
    time_left = 60,
    quota = 61,
    dev_type = 62,
    spare = 63,
    seen_ms = 64,
    seen_at = 65,
    handover = 66,
    down_rate = 72,
    up_rate = 73,
    mem_total = 75,
    mem_used = 76,
    mem_free = 77,
    load_1 = 78,
    load_5 = 79,
    load_15 = 80,
    version = 81,
    update_available = 82,
    update_order = 83,
    kicked_mac = 85,
    settings_ok = 86,
    unknown = 99,
};

using Fields = std::map<Field, std::string>;

inline const char* flag_text(bool flag) { return flag ? "1" : "0"; }

// Three digits, zero-filled.
std::string kctrl_msg_code3(int number);

// The number that the three characters at `position` begin with; 0 when there is none.
int kctrl_msg_parse3(std::string_view text, std::size_t position);

// The frame around a body that is already encoded.
std::string framed(MessageKind kind, MessageType type, std::string_view body);

class MessageBuilder {
public:
    MessageBuilder(MessageKind kind, MessageType type) : kind_(kind), type_(type) {}

    // The value is cut to what its field may hold, and each frame byte in it becomes a blank, so that no user name or
    // SSID can add a field. A field that the payload has no room for is left out.
    MessageBuilder& add(Field field, std::string_view value);

    template <typename Integer>
    MessageBuilder& add_number(Field field, Integer value) {
        return add(field, std::to_string(value));
    }

    std::string text() const { return framed(kind_, type_, body_); }

private:
    MessageKind kind_;
    MessageType type_;
    std::string body_;
};

// The text of a payload, which may or may not end with its NUL.
inline std::string_view payload_text(std::string_view payload) { return payload.substr(0, payload.find('\0')); }

// What the header says, whether or not the rest of the frame is sound. It may be a type that we do not know.
std::optional<MessageType> message_type(std::string_view text);

bool is_framed(std::string_view text);

// The fields of a message of the given type; none for any other text. Of a repeated field the later counts, and one
// that is shorter than its length says is passed over.
Fields read_fields(std::string_view text, MessageType type);

// The value cut at `room` bytes; empty for an absent field.
std::string field_value(const Fields& fields, Field field, std::size_t room = std::string::npos);

}  // namespace kelvaro
