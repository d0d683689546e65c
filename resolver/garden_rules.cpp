#include "resolver/garden_rules.h"

#include "common/text.h"

namespace kelvaro {
namespace {

// One double-quoted word of iptables-restore, which takes a backslash before a quote or a backslash.
std::string quoted(std::string_view text) {
    std::string word = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') word += '\\';
        word += c;
    }
    return word + '"';
}

std::string commented(const std::string& comment) {
    return comment.empty() ? "" : " -m comment --comment " + quoted(comment);
}

constexpr std::string_view kBeforePattern = " ; wildcard: ";

std::string forward_comment(std::string_view question, std::string_view pattern) {
    return std::string("domain: ").append(question).append(kBeforePattern).append(pattern);
}

}  // namespace

void GardenBatch::open(Ipv4 address) { add("-I", address, "", ""); }

void GardenBatch::open(Ipv4 address, const std::string& question, const std::string& pattern) {
    add("-I", address, question + ", wildcard = " + pattern, forward_comment(question, pattern));
}

void GardenBatch::close(Ipv4 address, const std::string& question, const std::string& pattern) {
    add("-D", address, question + ", wildcard = " + pattern, forward_comment(question, pattern));
}

// For each address the rules in the order that one iptables run each would add them.
void GardenBatch::add(const char* change, Ipv4 address, const std::string& nat_comment,
                      const std::string& forward_comment) {
    const std::string ip = address.text();
    const char* const place = change[1] == 'I' ? " 1" : "";
    append(nat_, {change, " PRE_WHITELIST", place, " -m conntrack --ctstate NEW,ESTABLISHED,RELATED,INVALID -d ", ip,
                  " -j ACCEPT", commented(nat_comment), "\n"});
    append(filter_, {change, " FORW_WHITELIST -s ", ip, " -j ACCEPT", commented(forward_comment), "\n"});
    // Its comment keeps it apart from the daemon's rule for the same address, which closing it must leave standing.
    append(filter_, {change, " FORW_WHITELIST -d ", ip, " -j ACCEPT", commented(forward_comment), "\n"});
}

Command GardenBatch::command() const {
    Command command{{"iptables-restore", "--wait", "--noflush"}};
    command.input = "*nat\n" + nat_ + "COMMIT\n*filter\n" + filter_ + "COMMIT\n";
    return command;
}

// The daemon's rule and a pattern's alike, and those of an earlier start, which had no comment.
bool GardenBatch::holds(std::string_view listing, Ipv4 address) {
    return contains(listing, "-A FORW_WHITELIST -d " + address.text() + "/32 ");
}

std::size_t GardenBatch::opened_by(std::string_view listing, std::string_view pattern) {
    const std::string mark = std::string(kBeforePattern).append(pattern).append("\"");
    std::size_t count = 0;
    for (const auto line : split_lines(listing)) {
        count += starts_with(line, "-A FORW_WHITELIST -s ") && contains(line, mark) ? 1 : 0;
    }
    return count;
}

// Only a rule whose text this batch would write again; and the rules of an earlier start, whose rule toward the
// address had no comment, are left as they are.
std::vector<std::pair<Ipv4, std::string>> GardenBatch::closable(std::string_view listing, std::string_view pattern) {
    constexpr std::string_view kStart = "-A FORW_WHITELIST -s ";
    constexpr std::string_view kComment = "/32 -m comment --comment \"domain: ";
    const std::string end = std::string(kBeforePattern).append(pattern).append("\" -j ACCEPT");
    std::vector<std::pair<Ipv4, std::string>> found;
    for (const auto line : split_lines(listing)) {
        if (!starts_with(line, kStart) || !ends_with(line, end)) continue;
        const std::string_view rest = line.substr(kStart.size(), line.size() - kStart.size() - end.size());
        const std::size_t comment = rest.find(kComment);
        if (comment == std::string_view::npos) continue;
        const auto address = Ipv4::parse(rest.substr(0, comment));
        const std::string question(rest.substr(comment + kComment.size()));
        const std::string twin =
            str_format("-A FORW_WHITELIST -d %s%s%s%s", std::string(rest.substr(0, comment)).c_str(),
                       std::string(kComment).c_str(), question.c_str(), end.c_str());
        if (address && question.find_first_of("\"\\") == std::string::npos && contains(listing, twin)) {
            found.emplace_back(*address, question);
        }
    }
    return found;
}

}  // namespace kelvaro
