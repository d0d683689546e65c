#include "common/uci.h"

namespace kelvaro {

std::optional<std::string> Uci::uci_get(const std::string& key) const {
    constexpr std::size_t kLongestValue = 79;
    return runner_.first_line_of({"uci", "-q", "get", key}, kLongestValue);
}

bool Uci::uci_set(const std::string& key, const std::string& value) {
    return runner_.succeeds({"uci", "set", key + '=' + value});
}

UciChange Uci::uci_set_if_changed(const std::string& key, const std::string& value) {
    if (!value.empty() && uci_get(key) == value) return UciChange::none;
    return uci_set(key, value) ? UciChange::made : UciChange::failed;
}

bool Uci::uci_delete(const std::string& key) { return runner_.succeeds({"uci", "delete", key}) || uci_get(key) == ""; }

bool Uci::uci_revert(const std::string& key) { return runner_.succeeds({"uci", "revert", key}); }

bool Uci::uci_add_rule(const std::string& config) { return runner_.succeeds({"uci", "add", config, "rule"}); }

bool Uci::uci_commit(const std::string& package) {
    return runner_.succeeds(package.empty() ? Argv{"uci", "commit"} : Argv{"uci", "commit", package});
}

bool Uci::uci_commit_wireless() { return uci_commit("wireless") && runner_.succeeds({"wifi"}); }

}  // namespace kelvaro
