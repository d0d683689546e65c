#include "device/uci_edit.h"

namespace kelvaro {

UciEdit::~UciEdit() {
    if (ok_) return;
    for (const auto& key : staged_) uci_.uci_revert(key);
}

void UciEdit::set(const std::string& key, const std::string& value) { note(key, uci_.uci_set(key, value)); }

void UciEdit::set_unless_empty(const std::string& key, const std::string& value) {
    if (!value.empty()) set(key, value);
}

bool UciEdit::set_if_changed(const std::string& key, const std::string& value) {
    const UciChange change = uci_.uci_set_if_changed(key, value);
    if (change != UciChange::none) note(key, change == UciChange::made);
    return change == UciChange::made;
}

void UciEdit::remove(const std::string& key) { note(key, uci_.uci_delete(key)); }

bool UciEdit::commit(const std::string& package) {
    if (!uci_.uci_commit(package)) {
        ok_ = false;
        return false;
    }
    staged_.clear();
    return true;
}

void UciEdit::note(const std::string& key, bool succeeded) {
    if (succeeded) {
        staged_.push_back(key);
    } else {
        ok_ = false;
    }
}

}  // namespace kelvaro
