#include "resolver/pattern_garden.h"

#include <fnmatch.h>
#include <syslog.h>

#include <algorithm>

#include "common/settings.h"
#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::size_t kLongestName = 254;

}  // namespace

void PatternGarden::hook_chains() {
    // A chain that is there and hooked is named at least twice.
    const auto is_missing = [this](Argv listing) {
        return split_lines(runner_.output_of(std::move(listing)).value_or("")).size() < 2;
    };
    if (is_missing(shell("iptables-save | grep PRE_WHITELIST"))) {
        run_iptables("-t nat -N PRE_WHITELIST");
        run_iptables("-t nat -I PREROUTING -j PRE_WHITELIST");
    }
    if (is_missing(shell("iptables-save | grep FORW_WHITELIST"))) {
        run_iptables("-N FORW_WHITELIST");
        run_iptables("-I FORWARD -j FORW_WHITELIST");
    }
}

void PatternGarden::load_whitelist_patterns(std::string_view list) {
    for (const auto line : split_lines(list)) {
        const std::string entry = strip_blanks(line);
        if (!entry.empty() && entry.front() != '#' && !is_pattern(entry)) load_entry(entry);
    }
    for (const char* pattern : settings::kCertificateAuthorityPatterns) pattern_list_.push_back({pattern});
}

void PatternGarden::on_answer(const std::string& question, Ipv4 address) {
    WildcardPattern* const match = pattern_to_open(question, address);
    if (match == nullptr) return;
    if (open(address.text(), question + ", wildcard = " + match->pattern,
             "domain: " + question + " ; wildcard: " + match->pattern)) {
        match->addresses.insert(address);
    }
}

void PatternGarden::on_answer_in_child(const std::string& question, Ipv4 address) {
    if (pattern_to_open(question, address) == nullptr) return;
    if (runner_.succeeds({"iptables", "-w", "-C", "FORW_WHITELIST", "-d", address.text(), "-j", "ACCEPT"})) return;
    on_answer(question, address);
}

void PatternGarden::load_entry(const std::string& entry) {
    log_(LOG_INFO, "1 Write wildcards = %s", entry.c_str());
    if (const auto address = Ipv4::parse(entry)) {
        open(address->text());
    } else {
        pattern_list_.push_back({entry});
    }
    log_(LOG_INFO, "2 Write wildcards = %s", entry.c_str());
}

bool PatternGarden::is_pattern(const std::string& text) const {
    return std::any_of(pattern_list_.begin(), pattern_list_.end(),
                       [&](const WildcardPattern& known) { return known.pattern == text; });
}

PatternGarden::WildcardPattern* PatternGarden::pattern_to_open(const std::string& question, Ipv4 address) {
    if (question.size() > kLongestName) return nullptr;
    const auto match = std::find_if(pattern_list_.begin(), pattern_list_.end(), [&](const WildcardPattern& known) {
        return ::fnmatch(known.pattern.c_str(), question.c_str(), FNM_PERIOD) == 0;
    });
    return match == pattern_list_.end() || match->addresses.count(address) != 0 ? nullptr : &*match;
}

bool PatternGarden::open(const std::string& address, const std::string& nat_comment,
                         const std::string& forward_comment) {
    const bool exempted = run_iptables(
        "-t nat -I PRE_WHITELIST 1 -m conntrack --ctstate NEW,ESTABLISHED,RELATED,INVALID -d " + address + " -j ACCEPT",
        nat_comment);
    const bool from = run_iptables("-I FORW_WHITELIST -s " + address + " -j ACCEPT", forward_comment);
    const bool to = run_iptables("-I FORW_WHITELIST -d " + address + " -j ACCEPT");
    return exempted && from && to;
}

// `words` holds no outside text. The comment does, and stays one argument.
bool PatternGarden::run_iptables(std::string_view words, const std::string& comment) {
    // Without "-w" the command fails whenever the daemon is changing a rule.
    Argv argv{"iptables", "-w"};
    for (const auto word : str_tokenize(words, " ")) argv.emplace_back(word);
    if (!comment.empty()) argv.insert(argv.end(), {"-m", "comment", "--comment", comment});

    const auto result = runner_.run({argv});
    const int status = result ? result->status : 1;
    if (status != 0) log_(LOG_ERR, "iptables command failed(%d): %s", status, join(argv, " ").c_str());
    return status == 0;
}

}  // namespace kelvaro
