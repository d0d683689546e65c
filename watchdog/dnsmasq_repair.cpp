#include "watchdog/dnsmasq_repair.h"

#include <optional>

#include "common/address.h"
#include "common/files.h"
#include "common/settings.h"
#include "common/text.h"

namespace kelvaro {
namespace {

std::string portal_line(const char* host) { return str_format("address=/%s/%s", host, kGatewayAddress.text().c_str()); }

std::string current_line() { return portal_line(settings::kLocalPortalHost); }
std::string former_line() { return portal_line(settings::kFormerLocalPortalHost); }

// Only the option itself: "listen-address=" and a remark that names it are other things.
bool is_address_option(std::string_view line) {
    const auto start = line.find_first_not_of(" \t");
    return start != std::string_view::npos && starts_with(line.substr(start), "address=");
}

struct Seen {
    bool current = false;
    bool former = false;
    bool strict_order = false;
    bool other_address = false;
};

Seen survey(std::string_view content) {
    Seen seen;
    for (const auto line : split_lines(content)) {
        if (line == current_line()) {
            seen.current = true;
        } else if (line == former_line()) {
            seen.former = true;
        } else if (line == "strict-order") {
            seen.strict_order = true;
        } else if (is_address_option(line)) {
            seen.other_address = true;
        }
    }
    return seen;
}

std::string repaired(std::string content, const Seen& seen) {
    std::string missing;
    if (!seen.current && !seen.former) missing += current_line() + '\n';
    if (!seen.strict_order) missing += str_format("strict-order\n#server=%s\n", settings::kRadiusAddressA);

    if (!missing.empty() && !content.empty() && content.back() != '\n') content += '\n';
    content += missing;
    return seen.current ? content : str_replace(content, former_line(), current_line());
}

void restart_dnsmasq(Runner& runner, Clock& clock) {
    if (!runner.run({{"killall", "dnsmasq"}, Output::discard})) return;
    clock.pause(std::chrono::seconds(2));
    runner.succeeds({"/etc/init.d/dnsmasq", "start"});
}

}  // namespace

void fix_dnsmasq_conf(Runner& runner, Clock& clock, const std::string& path) {
    Seen seen;
    const bool in_order = edit_file(path, [&](const std::string& content) -> std::optional<std::string> {
        seen = survey(content);
        if (seen.other_address) return std::nullopt;
        return repaired(content, seen);
    });
    if (in_order && (seen.former || !seen.current)) restart_dnsmasq(runner, clock);
}

}  // namespace kelvaro
