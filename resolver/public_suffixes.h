#pragma once

#include <memory>
#include <optional>
#include <string_view>

struct psl_ctx_st;

namespace kelvaro {

// The public suffix list: the endings under which anybody may register a name of their own, such as "de", "co.uk"
// and "com". Only the registries' own part of the list counts, and an ending that it does not name is none.
class PublicSuffixes {
public:
    // The newest list that the system has, its own copy or the library's.
    PublicSuffixes();

    bool loaded() const { return list_ != nullptr; }

    // The name before its public suffix and the dot; none when the name ends in no suffix of the list.
    std::optional<std::string_view> before_suffix(std::string_view name) const;

private:
    struct Free {
        void operator()(psl_ctx_st* list) const;
    };

    std::unique_ptr<psl_ctx_st, Free> list_;
};

}  // namespace kelvaro
