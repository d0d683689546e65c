#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/address.h"
#include "common/process.h"
#include "resolver/garden_rules.h"
#include "resolver/public_suffixes.h"
#include "resolver/server_log.h"

namespace kelvaro {

// The part of the walled garden that is known by name: it opens the addresses that DNS answers give for those names.
class PatternGarden {
public:
    // Whoever controls the name that a pattern opens gets no more than this for every guest at once. A pattern that
    // holds its most closes the address that it was last given longest ago for each new one, so that a name served
    // from a large pool always reaches the addresses it is given now.
    static constexpr std::size_t kMostPerAnswer = 16;
    static constexpr std::size_t kMostPerPattern = 64;

    PatternGarden(Runner& runner, ServerLog log) : runner_(runner), log_(log) {}

    void hook_chains();

    // Opens the addresses of the list and keeps its names and patterns, followed by the built-in ones.
    void load_whitelist_patterns(std::string_view list);

    // An answer begins. The server gives up on one that it refuses, as a rebind or a bad packet, before it is
    // complete, and what that one gave must open nothing.
    void on_answer_starts();

    // One address of an answer, from upstream or from the cache, to a question for IPv4 addresses.
    void on_answer(const std::string& question, Ipv4 address);

    // The answer is complete: what it gives for a pattern goes into the kernel in one batch.
    void on_answered();

    // The same in a process of its own, as the server answers each TCP client, which takes what it learns to its
    // grave. The kernel is asked first, or a guest could add the same rules over and over; and since the server
    // never hears what a child closed, a child only opens, while its pattern has room.
    void on_answered_in_child();

private:
    struct Opened {
        Ipv4 address;
        std::string question;  // in the rules' comments, by which they are closed
    };

    struct WildcardPattern {
        explicit WildcardPattern(std::string text);

        std::string pattern;
        std::optional<std::string> stem;  // of a pattern that ends in ".*": what comes before it
        std::vector<Opened> addresses;    // the one given longest ago first
    };

    using Records = std::vector<std::pair<std::string, Ipv4>>;

    void open_records(const Records& records, const std::optional<std::string>& kernel);
    void load_entry(const std::string& entry);
    void adopt_earlier_rules();
    bool is_pattern(const std::string& text) const;
    bool matches(const WildcardPattern& pattern, const std::string& question) const;
    WildcardPattern* first_match(const std::string& question);
    void open_answer(const std::string& question, const std::vector<Ipv4>& answer,
                     const std::optional<std::string>& kernel);
    std::vector<Ipv4> fresh_addresses(WildcardPattern& pattern, const std::vector<Ipv4>& answer,
                                      const std::optional<std::string>& kernel);
    void make_room(WildcardPattern& pattern, std::size_t needed);
    bool run_iptables(std::string_view words);
    bool run(const Command& command);

    Runner& runner_;
    ServerLog log_;
    std::vector<WildcardPattern> pattern_list_;
    std::optional<PublicSuffixes> suffixes_;  // read only when a pattern needs it
    Records answer_;
};

}  // namespace kelvaro
