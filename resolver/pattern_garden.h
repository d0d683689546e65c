#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/process.h"
#include "resolver/server_log.h"

namespace kelvaro {

// The part of the walled garden that is known by name: it opens the addresses that DNS answers give for those names.
class PatternGarden {
public:
    PatternGarden(Runner& runner, ServerLog log) : runner_(runner), log_(log) {}

    void hook_chains();

    // Opens the addresses of the list and keeps its names and patterns, followed by the built-in ones.
    void load_whitelist_patterns(std::string_view list);

    void on_answer(const std::string& question, Ipv4 address);

    // The server answers each TCP client in a process of its own, which takes what it learns to its grave. Without
    // asking the kernel first, a guest could add the same three rules over and over.
    void on_answer_in_child(const std::string& question, Ipv4 address);

private:
    struct WildcardPattern {
        std::string pattern;
        std::set<Ipv4> addresses;
    };

    void load_entry(const std::string& entry);
    bool is_pattern(const std::string& text) const;
    // The first pattern that matches, unless it has opened the address already.
    WildcardPattern* pattern_to_open(const std::string& question, Ipv4 address);
    bool open(const std::string& address, const std::string& nat_comment = "", const std::string& forward_comment = "");
    bool run_iptables(std::string_view words, const std::string& comment = "");

    Runner& runner_;
    ServerLog log_;
    std::vector<WildcardPattern> pattern_list_;
};

}  // namespace kelvaro
