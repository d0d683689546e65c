#include "firewall/chain.h"

#include "common/text.h"

namespace kelvaro {
namespace {

std::string words(const Chain& chain, std::string_view option, std::string_view rest = {}) {
    return std::string(chain.table).append(option).append(" ").append(chain.name).append(" ").append(rest);
}

}  // namespace

void Chain::insert(Runner& runner, std::string_view rule, Values values) const {
    runner.iptables_run(words(*this, "-I", rule), values);
}

void Chain::append(Runner& runner, std::string_view rule, Values values) const {
    runner.iptables_run(words(*this, "-A", rule), values);
}

void Chain::remove(Runner& runner, std::string_view rule, Values values) const {
    runner.iptables_run(words(*this, "-D", rule), values);
}

bool Chain::holds(Runner& runner, std::string_view rule, Values values) const {
    return runner.iptables_run(words(*this, "-C", rule), values);
}

void Chain::command(Runner& runner, std::string_view option) const { runner.iptables_run(words(*this, option)); }

void Chain::destroy(Runner& runner, const Chain& parent) const {
    parent.remove(runner, jump());
    command(runner, "--flush");
    command(runner, "-X");
}

bool Chain::listing_holds(Runner& runner, std::string_view text) const {
    return contains(runner.iptables_list(words(*this, "-L", "-nv")).value_or(""), text);
}

std::vector<std::string> Chain::rules(Runner& runner) const {
    const std::string listing = runner.iptables_list(words(*this, "-S")).value_or("");
    const std::string start = str_format("-A %s ", name);
    std::vector<std::string> found;
    for (const auto line : split_lines(listing)) {
        if (starts_with(line, start)) found.emplace_back(trim(line.substr(start.size())));
    }
    return found;
}

}  // namespace kelvaro
