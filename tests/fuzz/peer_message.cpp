#include "controller/ap_list.h"
#include "controller/push_fields.h"
#include "controller/roaming_messages.h"
#include "controller/status_messages.h"
#include "fuzz.h"

using namespace kelvaro;

namespace {

// What a peer says of itself is passed on to the controller service, in messages that must stay sound.
void pass_on_status(std::string_view text) {
    ApList list;
    list.kctrl_ap_list_add(Ipv4(192, 168, 77, 11));
    list.kctrl_msg_store_status(text, {});
    list.store_stats(text, {});
    list.kctrl_elect_master();

    const ApNode& node = *list.begin();
    for (const auto& report : {kctrl_msg_build_node_report(node, "master"), kctrl_msg_build_node_whitelist(node)}) {
        REQUIRE(is_framed(report) && report.size() <= kLongestMessage);
    }
    for (const auto& answer : kctrl_msg_build_status_response(text, node.status)) {
        REQUIRE(answer.size() <= kLongestMessage);
    }
}

void read_radio_lists(std::string_view text) {
    Radios radios;
    kctrl_wifi_channel_list_parse(text, radios);
    kctrl_wifi_power_list_parse(text, radios);
    Fields fields;
    add_radio_lists(fields, radios);
}

void require_no_added_field(std::string_view user) {
    const std::string message = kctrl_msg_build_logged_device({std::string(user), Ipv4(10, 200, 0, 7)});
    const Fields fields = read_fields(message, MessageType::logged_device);
    REQUIRE(fields.size() == 11 && field_value(fields, Field::client_ip) == "10.200.0.7");
}

}  // namespace

FUZZ(input) {
    const auto text = payload_text(input);
    if (const auto type = message_type(text)) {
        const Fields fields = read_fields(text, *type);
        read_session(fields);
        pushed_wifi_settings(usable_push_fields(fields), 2);
    }
    kctrl_msg_parse_settings(text);
    with_settings_withdrawn(text);
    pass_on_status(text);
    read_radio_lists(input);
    require_no_added_field(input);
}
