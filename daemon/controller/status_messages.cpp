#include "controller/status_messages.h"

#include "common/text.h"

namespace kelvaro {
namespace {

constexpr Field kAskedFields[] = {
    Field::points,
    Field::mac,
    Field::model,
    Field::ip,
    Field::channels,
    Field::powers,
    Field::ssid,
    Field::radio_disabled,
    Field::guest_ssid,
    Field::guest_disabled,
    Field::guest_key,
    Field::public_ip,
    Field::uptime,
    Field::clients,
    Field::autostart_cfg,
    Field::autostart_run,
    Field::max_inactive_time,
    Field::reserved,
    Field::lan_dns,
    Field::facebook,
    Field::linkedin,
    Field::twitter,
    Field::google,
    Field::instagram,
    Field::vkontakte,
    Field::youtube,
    Field::paypal,
    Field::custom_whitelist,
    Field::version,
    Field::update_available,
    Field::https_redir,
    Field::dns_web_filtering,
    Field::dns_web_filter_ip,
    Field::auto_update,
};

// The answer to a request with a wrong header repeats as much of it as was right. A request that ends before its STX
// has no wrong byte there: it asks for nothing and gets an answer of its type without fields.
std::optional<std::string> header_complaint(std::string_view request) {
    std::string answer{kSoh, static_cast<char>(MessageKind::answer), kEnq};
    if (request.size() > 2 && request[0] == kSoh && request[2] == kEnq) {
        if (request.size() <= 6 || request[6] == kStx) return std::nullopt;
        answer += kctrl_msg_code3(kctrl_msg_parse3(request, 3)) + kStx;
    }
    return answer.append("000").append({kEot, kEtx, kEot});
}

std::vector<Field> asked_fields(std::string_view request) {
    std::vector<Field> asked;
    for (std::size_t i = 0; i < request.size(); ++i) {
        if (request[i] == '\t') asked.push_back(static_cast<Field>(kctrl_msg_parse3(request, i + 1)));
    }
    return asked;
}

std::string custom_whitelist_message(const Fields& status) {
    return MessageBuilder(MessageKind::answer, MessageType::status)
        .add(Field::custom_whitelist, field_value(status, Field::custom_whitelist))
        .add(Field::ip, field_value(status, Field::ip))
        .text();
}

}  // namespace

std::string kctrl_msg_build_status_request() {
    std::string body;
    for (const Field field : kAskedFields) body += '\t' + kctrl_msg_code3(static_cast<int>(field));
    return framed(MessageKind::request, MessageType::status, body + '\t');
}

std::vector<std::string> kctrl_msg_build_status_response(std::string_view request, const Fields& status) {
    if (const auto complaint = header_complaint(request)) return {*complaint};

    const auto type = static_cast<MessageType>(kctrl_msg_parse3(request, 3));
    MessageBuilder answer(MessageKind::answer, type);
    if (type != MessageType::status) return {answer.text()};

    bool wants_whitelist = false;
    for (const Field field : asked_fields(request)) {
        const auto value = status.find(field);
        if (field == Field::custom_whitelist) wants_whitelist = true;
        if (field != Field::custom_whitelist && value != status.end()) {
            answer.add(field, value->second);
        } else if (field != Field::channels) {  // a device without radios says nothing about channels
            answer.add(Field::unknown, "Unknow");
        }
    }
    if (!wants_whitelist) return {answer.text()};
    return {answer.text(), custom_whitelist_message(status)};
}

std::string kctrl_msg_build_stats(std::string_view mac, ThroughputRates rates, const Usage& usage, bool settings_ok) {
    return MessageBuilder(MessageKind::event, MessageType::stats)
        .add(Field::mac, mac)
        .add_number(Field::down_rate, rates.down)
        .add_number(Field::up_rate, rates.up)
        .add_number(Field::clients, usage.clients)
        .add_number(Field::mem_total, usage.memory.total_kb)
        .add_number(Field::mem_used, usage.memory.used_kb)
        .add_number(Field::mem_free, usage.memory.free_kb)
        .add(Field::load_1, str_format("%.2f", usage.load_per_cpu.one))
        .add(Field::load_5, str_format("%.2f", usage.load_per_cpu.five))
        .add(Field::load_15, str_format("%.2f", usage.load_per_cpu.fifteen))
        .add(Field::settings_ok, flag_text(settings_ok))
        .text();
}

std::optional<std::string> with_settings_withdrawn(std::string_view stats) {
    // With its TAB, since the same digits can be part of a rate or a memory size.
    constexpr std::string_view kAccepted = "\t0860011";
    if (!contains(stats, kAccepted)) return std::nullopt;
    return str_replace(stats, kAccepted, "\t0860010");
}

std::optional<ReportSettings> kctrl_msg_parse_settings(std::string_view text) {
    if (text.size() < 20 || !is_framed(text)) return std::nullopt;
    return ReportSettings{text[10] == '6', kctrl_msg_parse3(text, 12), kctrl_msg_parse3(text, 16)};
}

std::string kctrl_msg_build_settings(const ReportSettings& settings) {
    return framed(MessageKind::answer, MessageType::settings,
                  str_format("\t%s\t%03d\t%03d", settings.accepted ? "006" : "007", settings.report_interval,
                             settings.full_report_interval));
}

}  // namespace kelvaro
