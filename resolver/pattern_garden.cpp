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

// One double-quoted word of iptables-restore, which takes a backslash before a quote or a backslash.
std::string quoted(std::string_view text) {
    std::string word = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') word += '\\';
        word += c;
    }
    return word + '"';
}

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

    const bool any_ending = std::any_of(pattern_list_.begin(), pattern_list_.end(), [](const WildcardPattern& known) {
        return ends_with(known.pattern, kAnyEnding);
    });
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
    open_records(answer, KernelGarden{runner_.output_of({"iptables", "-w", "-S", "FORW_WHITELIST"}).value_or("")});
}

// An answer has one question, and so its records one name; they are grouped by it all the same.
void PatternGarden::open_records(const Records& records, const std::optional<KernelGarden>& kernel) {
    for (auto first = records.begin(); first != records.end();) {
        const auto end =
            std::find_if(first, records.end(), [&](const auto& record) { return record.first != first->first; });
        std::vector<Ipv4> addresses;
        for (auto record = first; record != end; ++record) addresses.push_back(record->second);
        open_answer(first->first, addresses, kernel);
        first = end;
    }
}

bool PatternGarden::KernelGarden::holds(Ipv4 address) const {
    return contains(listing, "-A FORW_WHITELIST -d " + address.text() + "/32 -j ACCEPT\n");
}

std::size_t PatternGarden::KernelGarden::opened_by(const WildcardPattern& pattern) const {
    const std::string mark = "; wildcard: " + pattern.pattern + "\"";
    std::size_t count = 0;
    for (const auto line : split_lines(listing)) count += contains(line, mark) ? 1 : 0;
    return count;
}

void PatternGarden::open_answer(const std::string& question, const std::vector<Ipv4>& answer,
                                const std::optional<KernelGarden>& kernel) {
    WildcardPattern* const match = first_match(question);
    if (match == nullptr) return;
    const std::size_t opened =
        kernel ? std::max(kernel->opened_by(*match), match->addresses.size()) : match->addresses.size();
    if (opened >= kMostPerPattern) return;
    const std::size_t room = std::min(kMostPerAnswer, kMostPerPattern - opened);

    std::vector<Ipv4> fresh;
    for (const Ipv4 address : answer) {
        if (fresh.size() == room) break;
        const bool known = match->addresses.count(address) != 0 || (kernel && kernel->holds(address)) ||
                           std::find(fresh.begin(), fresh.end(), address) != fresh.end();
        if (!known) fresh.push_back(address);
    }
    if (fresh.empty()) return;
    // A line feed would start a rule of its own in the batch, and no name that a guest can reach has one.
    if (has_control_character(question)) return;
    if (!open_batch(fresh, question + ", wildcard = " + match->pattern,
                    "domain: " + question + " ; wildcard: " + match->pattern)) {
        return;
    }
    match->addresses.insert(fresh.begin(), fresh.end());
    if (opened + fresh.size() == kMostPerPattern) {
        log_(LOG_WARNING, "Wildcard %s has opened %zu addresses, and opens no more", match->pattern.c_str(),
             kMostPerPattern);
    }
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

// "NAME.*" is that name under any public suffix, and not under a domain that somebody has registered there.
bool PatternGarden::matches(const std::string& pattern, const std::string& question) const {
    if (!ends_with(pattern, kAnyEnding)) return ::fnmatch(pattern.c_str(), question.c_str(), FNM_PERIOD) == 0;
    const auto front = suffixes_ ? suffixes_->before_suffix(question) : std::nullopt;
    if (!front) return false;
    const std::string name = pattern.substr(0, pattern.size() - kAnyEnding.size());
    return ::fnmatch(name.c_str(), std::string(*front).c_str(), FNM_PERIOD) == 0;
}

PatternGarden::WildcardPattern* PatternGarden::first_match(const std::string& question) {
    const auto match = std::find_if(pattern_list_.begin(), pattern_list_.end(),
                                    [&](const WildcardPattern& known) { return matches(known.pattern, question); });
    return match == pattern_list_.end() ? nullptr : &*match;
}

bool PatternGarden::open(const std::string& address) {
    const bool exempted =
        run_iptables("-t nat -I PRE_WHITELIST 1 -m conntrack --ctstate NEW,ESTABLISHED,RELATED,INVALID -d " + address +
                     " -j ACCEPT");
    const bool from = run_iptables("-I FORW_WHITELIST -s " + address + " -j ACCEPT");
    const bool to = run_iptables("-I FORW_WHITELIST -d " + address + " -j ACCEPT");
    return exempted && from && to;
}

// For each address the rules that one iptables run each would add, in that order; the kernel takes each table whole.
bool PatternGarden::open_batch(const std::vector<Ipv4>& addresses, const std::string& nat_comment,
                               const std::string& forward_comment) {
    std::string nat = "*nat\n";
    std::string filter = "*filter\n";
    for (const Ipv4 address : addresses) {
        const std::string ip = address.text();
        append(nat, {"-I PRE_WHITELIST 1 -m conntrack --ctstate NEW,ESTABLISHED,RELATED,INVALID -d ", ip,
                     " -j ACCEPT -m comment --comment ", quoted(nat_comment), "\n"});
        append(filter,
               {"-I FORW_WHITELIST -s ", ip, " -j ACCEPT -m comment --comment ", quoted(forward_comment), "\n"});
        append(filter, {"-I FORW_WHITELIST -d ", ip, " -j ACCEPT\n"});
    }
    Command command{{"iptables-restore", "--wait", "--noflush"}};
    command.input = nat + "COMMIT\n" + filter + "COMMIT\n";
    return run(command);
}

// `words` holds no outside text.
bool PatternGarden::run_iptables(std::string_view words) {
    // Without "-w" the command fails whenever the daemon is changing a rule.
    Argv argv{"iptables", "-w"};
    for (const auto word : str_tokenize(words, " ")) argv.emplace_back(word);
    return run({argv});
}

bool PatternGarden::run(const Command& command) {
    const auto result = runner_.run(command);
    const int status = result ? result->status : 1;
    if (status != 0) log_(LOG_ERR, "iptables command failed(%d): %s", status, join(command.argv, " ").c_str());
    return status == 0;
}

}  // namespace kelvaro
