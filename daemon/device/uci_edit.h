#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/uci.h"

namespace kelvaro {

// One writer's changes to the base system's settings. Other writers wait for as long as it lives, because a commit
// takes along whatever anyone has staged.
//
// After a failure, what is still uncommitted at the end is taken back. Left staged, it would ride on somebody else's
// commit, and a second attempt would find its values "already stored".
class UciEdit {
public:
    explicit UciEdit(Uci& uci) : uci_(uci), turn_(uci.writers_turn()) {}
    ~UciEdit();

    void set(const std::string& key, const std::string& value);
    void set_unless_empty(const std::string& key, const std::string& value);
    // True when the value was written.
    bool set_if_changed(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    bool commit(const std::string& package);

    bool changed() const { return !staged_.empty(); }
    bool ok() const { return ok_; }

private:
    void note(const std::string& key, bool succeeded);

    Uci& uci_;
    std::unique_lock<std::mutex> turn_;
    std::vector<std::string> staged_;
    bool ok_ = true;
};

}  // namespace kelvaro
