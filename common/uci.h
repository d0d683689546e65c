#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "common/process.h"

namespace kelvaro {

enum class UciChange { none, made, failed };

// The base system's settings. A change is staged until its package is committed. Any thread may call.
class Uci {
public:
    explicit Uci(Runner& runner) : runner_(runner) {}

    // Empty for a missing option; none when the tool cannot be started.
    std::optional<std::string> uci_get(const std::string& key) const;

    // The value is stored as it stands, quotes and blanks included.
    bool uci_set(const std::string& key, const std::string& value);

    // An empty option always counts as different.
    UciChange uci_set_if_changed(const std::string& key, const std::string& value);

    // Deleting what is not there is no failure.
    bool uci_delete(const std::string& key);

    // Drops what is staged for a section or an option.
    bool uci_revert(const std::string& key);

    bool uci_add_rule(const std::string& config);

    // Without a package, commits every changed one.
    bool uci_commit(const std::string& package = "");

    // Commits the wireless settings and restarts the radios with them.
    bool uci_commit_wireless();

    // Held from the first change to the commit by whoever may run beside another writer.
    std::unique_lock<std::mutex> writers_turn() { return std::unique_lock(writers_); }

private:
    Runner& runner_;
    std::mutex writers_;
};

}  // namespace kelvaro
