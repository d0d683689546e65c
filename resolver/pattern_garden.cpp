#include "resolver/pattern_garden.h"

#include <fnmatch.h>
#include <syslog.h>

#include <algorithm>

#include "common/settings.h"
#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::size_t kLongestName = 254;
constexpr std::string_view kAnyEnding = ".*";

// `words` holds no outside text.
Argv iptables(std::string_view words) {
    // Without "-w" the command fails whenever the daemon is changing a rule.
    Argv argv{"iptables", "-w"};
    for (const auto word : str_tokenize(words, " ")) argv.emplace_back(word);
    return argv;
}

struct Hook {
    const char* table;
    const char* parent;
    const char* chain;
};

constexpr Hook kHooks[] = {{"nat", "PREROUTING", "PRE_WHITELIST"}, {"filter", "FORWARD", "FORW_WHITELIST"}};

}  // namespace

PatternGarden::WildcardPattern::WildcardPattern(std::string text) : pattern(std::move(text)) {
    if (ends_with(pattern, kAnyEnding)) stem = pattern.substr(0, pattern.size() - kAnyEnding.size());
}

// A chain is asked whether it exists, and its parent whether it holds the jump, as iptables itself knows them.
void PatternGarden::hook_chains() {
    for (const Hook& hook : kHooks) {
        const auto words = [&](const char* option, const std::string& rest) {
            return str_format("-t %s %s %s", hook.table, option, rest.c_str());
        };
        const std::string jump = str_format("%s -j %s", hook.parent, hook.chain);
        if (!runner_.succeeds(iptables(words("-S", hook.chain)))) run_iptables(words("-N", hook.chain));
        if (!runner_.succeeds(iptables(words("-C", jump)))) run_iptables(words("-I", jump));
    }
}

void PatternGarden::load_whitelist_patterns(std::string_view list) {
    for (const auto line : split_lines(list)) {
        const std::string entry = strip_blanks(line);
        if (!entry.empty() && entry.front() != '#' && !is_pattern(entry)) load_entry(entry);
    }
    for (const char* pattern : settings::kCertificateAuthorityPatterns) pattern_list_.emplace_back(pattern);
    adopt_earlier_rules();

    const bool any_ending = std::any_of(pattern_list_.begin(), pattern_list_.end(),
                                        [](const WildcardPattern& known) { return known.stem.has_value(); });
    if (!any_ending) return;
    suffixes_.emplace();
    if (!suffixes_->loaded()) log_(LOG_ERR, "No public suffix list: no name opens a pattern that ends in .*");
}

void PatternGarden::on_answer_starts() { answer_.clear(); }

void PatternGarden::on_answer(const std::string& question, Ipv4 address) {
    if (question.size() <= kLongestName) answer_.emplace_back(question, address);
}

void PatternGarden::on_answered() { open_records(std::exchange(answer_, {}), std::nullopt); }

void PatternGarden::on_answered_in_child() {
    const auto answer = std::exchange(answer_, {});
    const bool any_match = std::any_of(answer.begin(), answer.end(),
                                       [&](const auto& record) { return first_match(record.first) != nullptr; });
    if (!any_match) return;
    open_records(answer, runner_.output_of({"iptables", "-w", "-S", "FORW_WHITELIST"}).value_or(""));
}

// An answer has one question, and so its records one name; they are grouped by it all the same.
void PatternGarden::open_records(const Records& records, const std::optional<std::string>& kernel) {
    for (auto first = records.begin(); first != records.end();) {
        const auto end =
            std::find_if(first, records.end(), [&](const auto& record) { return record.first != first->first; });
        std::vector<Ipv4> addresses;
        for (auto record = first; record != end; ++record) addresses.push_back(record->second);
        open_answer(first->first, addresses, kernel);
        first = end;
    }
}

// `kernel` is what the kernel lists, for a child.
void PatternGarden::open_answer(const std::string& question, const std::vector<Ipv4>& answer,
                                const std::optional<std::string>& kernel) {
    WildcardPattern* const match = first_match(question);
    // A line feed would start a rule of its own in the batch, and no name that a guest can reach has one.
    if (match == nullptr || has_control_character(question)) return;
    std::vector<Ipv4> fresh = fresh_addresses(*match, answer, kernel);
    if (kernel) {
        const std::size_t opened = std::max(GardenBatch::opened_by(*kernel, match->pattern), match->addresses.size());
        fresh.resize(std::min(fresh.size(), kMostPerPattern - std::min(opened, kMostPerPattern)));
    }
    if (fresh.empty()) return;
    if (!kernel) make_room(*match, fresh.size());

    GardenBatch batch;
    for (const Ipv4 address : fresh) batch.open(address, question, match->pattern);
    if (!run(batch.command())) return;
    const bool was_full = match->addresses.size() == kMostPerPattern;
    for (const Ipv4 address : fresh) match->addresses.push_back({address, question});
    if (!was_full && match->addresses.size() == kMostPerPattern) {
        log_(LOG_WARNING, "Wildcard %s has opened %zu addresses, and closes the oldest for each new one",
             match->pattern.c_str(), kMostPerPattern);
    }
}

// Those of the answer that the pattern has not opened, at most as many as one answer may open. Those that it has are
// given anew, and so become the newest.
std::vector<Ipv4> PatternGarden::fresh_addresses(WildcardPattern& pattern, const std::vector<Ipv4>& answer,
                                                 const std::optional<std::string>& kernel) {
    std::vector<Ipv4> fresh;
    auto& opened = pattern.addresses;
    for (const Ipv4 address : answer) {
        const auto known =
            std::find_if(opened.begin(), opened.end(), [&](const Opened& entry) { return entry.address == address; });
        if (known != opened.end()) {
            std::rotate(known, known + 1, opened.end());
        } else if (fresh.size() < kMostPerAnswer && !(kernel && GardenBatch::holds(*kernel, address)) &&
                   std::find(fresh.begin(), fresh.end(), address) == fresh.end()) {
            fresh.push_back(address);
        }
    }
    return fresh;
}

// Closes the addresses given longest ago, until `needed` more fit.
void PatternGarden::make_room(WildcardPattern& pattern, std::size_t needed) {
    auto& opened = pattern.addresses;
    if (opened.size() + needed <= kMostPerPattern) return;
    const std::size_t surplus = opened.size() + needed - kMostPerPattern;
    GardenBatch batch;
    for (auto entry = opened.begin(); entry != opened.begin() + surplus; ++entry) {
        batch.close(entry->address, entry->question, pattern.pattern);
    }
    // A rule that somebody else took out fails the whole batch, and the others must go all the same.
    if (!run(batch.command())) {
        for (auto entry = opened.begin(); entry != opened.begin() + surplus; ++entry) {
            GardenBatch one;
            one.close(entry->address, entry->question, pattern.pattern);
            run(one.command());
        }
    }
    opened.erase(opened.begin(), opened.begin() + surplus);
}

// What an earlier start of the server opened stays in the kernel, and each start would else open as much again.
void PatternGarden::adopt_earlier_rules() {
    const std::string listing = runner_.output_of({"iptables", "-w", "-S", "FORW_WHITELIST"}).value_or("");
    for (auto& known : pattern_list_) {
        const auto first = std::find_if(pattern_list_.begin(), pattern_list_.end(),
                                        [&](const WildcardPattern& other) { return other.pattern == known.pattern; });
        if (&*first != &known) continue;  // a built-in pattern that the list names too, which never matches first
        const auto found = GardenBatch::closable(listing, known.pattern);
        for (auto entry = found.rbegin(); entry != found.rend(); ++entry) {
            known.addresses.push_back({entry->first, entry->second});
        }
        make_room(known, 0);
    }
}

void PatternGarden::load_entry(const std::string& entry) {
    log_(LOG_INFO, "1 Write wildcards = %s", entry.c_str());
    if (const auto address = Ipv4::parse(entry)) {
        GardenBatch batch;
        batch.open(*address);
        run(batch.command());
    } else {
        pattern_list_.emplace_back(entry);
    }
    log_(LOG_INFO, "2 Write wildcards = %s", entry.c_str());
}

bool PatternGarden::is_pattern(const std::string& text) const {
    return std::any_of(pattern_list_.begin(), pattern_list_.end(),
                       [&](const WildcardPattern& known) { return known.pattern == text; });
}

// "NAME.*" is that name under any public suffix, and not under a domain that somebody has registered there.
bool PatternGarden::matches(const WildcardPattern& pattern, const std::string& question) const {
    if (!pattern.stem) return ::fnmatch(pattern.pattern.c_str(), question.c_str(), FNM_PERIOD) == 0;
    const auto front = suffixes_ ? suffixes_->before_suffix(question) : std::nullopt;
    return front && ::fnmatch(pattern.stem->c_str(), std::string(*front).c_str(), FNM_PERIOD) == 0;
}

PatternGarden::WildcardPattern* PatternGarden::first_match(const std::string& question) {
    const auto match = std::find_if(pattern_list_.begin(), pattern_list_.end(),
                                    [&](const WildcardPattern& known) { return matches(known, question); });
    return match == pattern_list_.end() ? nullptr : &*match;
}

bool PatternGarden::run_iptables(std::string_view words) { return run({iptables(words)}); }

bool PatternGarden::run(const Command& command) {
    const auto result = runner_.run(command);
    const int status = result ? result->status : 1;
    if (status != 0) log_(LOG_ERR, "iptables command failed(%d): %s", status, join(command.argv, " ").c_str());
    return status == 0;
}

}  // namespace kelvaro
