#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/address.h"
#include "common/process.h"

namespace kelvaro {

// The rules that let every guest reach an address of the walled garden, written and recognised here alone. An address
// learned for a pattern carries the name that was asked and the pattern in its comments, by which it is closed again.
class GardenBatch {
public:
    // An address of the list, which no name opened.
    void open(Ipv4 address);

    void open(Ipv4 address, const std::string& question, const std::string& pattern);
    void close(Ipv4 address, const std::string& question, const std::string& pattern);

    bool empty() const { return nat_.empty(); }

    // The kernel takes each table whole, or none of its rules.
    Command command() const;

    // What `iptables -S FORW_WHITELIST` shows of such rules.
    static bool holds(std::string_view listing, Ipv4 address);
    static std::size_t opened_by(std::string_view listing, std::string_view pattern);
    // The addresses, each with the name that opened it, whose rules for that pattern can be closed again as they
    // stand; the newest first.
    static std::vector<std::pair<Ipv4, std::string>> closable(std::string_view listing, std::string_view pattern);

private:
    void add(const char* change, Ipv4 address, const std::string& nat_comment, const std::string& forward_comment);

    std::string nat_;
    std::string filter_;
};

}  // namespace kelvaro
