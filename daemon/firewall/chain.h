#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/process.h"

namespace kelvaro {

// One chain of one iptables table. A rule is a format with its values, as Runner::iptables_run takes them.
struct Chain {
    using Values = std::initializer_list<std::string_view>;

    const char* table;  // "-t nat ", or empty for the filter table
    const char* name;

    void insert(Runner& runner, std::string_view rule, Values values = {}) const;
    void append(Runner& runner, std::string_view rule, Values values = {}) const;
    void remove(Runner& runner, std::string_view rule, Values values = {}) const;

    // Whether it holds that rule, wherever.
    bool holds(Runner& runner, std::string_view rule, Values values = {}) const;

    // An option that takes only the chain, such as "-N".
    void command(Runner& runner, std::string_view option) const;

    // Unhooks, flushes and deletes it.
    void destroy(Runner& runner, const Chain& parent) const;

    std::string jump() const { return std::string("-j ") + name; }

    // Whether its listing, or the complaint about it, holds that text.
    bool listing_holds(Runner& runner, std::string_view text) const;

    // As iptables would restore them, without the leading "-A NAME ".
    std::vector<std::string> rules(Runner& runner) const;
};

inline constexpr Chain kPrerouting{"-t nat ", "PREROUTING"};
inline constexpr Chain kPostrouting{"-t nat ", "POSTROUTING"};
inline constexpr Chain kInput{"", "INPUT"};
inline constexpr Chain kForward{"", "FORWARD"};
inline constexpr Chain kManglePrerouting{"-t mangle ", "PREROUTING"};
inline constexpr Chain kManglePostrouting{"-t mangle ", "POSTROUTING"};

inline constexpr Chain kPreLogoff{"-t nat ", "PRE_LOGOFF"};
inline constexpr Chain kPreAdmin{"-t nat ", "PRE_ADMIN"};
inline constexpr Chain kPreWhitelist{"-t nat ", "PRE_WHITELIST"};
inline constexpr Chain kPreHsdev{"-t nat ", "PRE_HSDEV"};
inline constexpr Chain kPreHsinit{"-t nat ", "PRE_HSINIT"};
inline constexpr Chain kPostHsdev{"-t nat ", "POST_HSDEV"};
inline constexpr Chain kInputHsinit{"", "INPUT_HSINIT"};
inline constexpr Chain kForwHsdev{"", "FORW_HSDEV"};
inline constexpr Chain kForwHsinit{"", "FORW_HSINIT"};
inline constexpr Chain kForwWhitelist{"", "FORW_WHITELIST"};

// A rule whose target is the web server, filled with the WAN port. The server is the LAN's: what the WAN sends its way
// is left to the base system, which refuses it. Without a WAN port there is nothing to tell apart.
inline std::string off_the_wan(std::string_view match, std::string_view target, const std::string& wan_port) {
    return std::string(match).append(wan_port.empty() ? " " : " ! -i %s ").append(target);
}

inline std::string in_any_state(std::string_view rule) {
    return std::string("-m conntrack --ctstate NEW,ESTABLISHED,RELATED,INVALID ").append(rule);
}

}  // namespace kelvaro
