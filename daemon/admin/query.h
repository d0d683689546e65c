#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro {

// The variables of a call. One that does not fit, or holds a control character, reads as empty and makes ok() false for
// good, so a route reads all of its variables and asks once, before it changes anything.
class Query {
public:
    explicit Query(std::string_view query_string) : query_string_(query_string) {}

    // `longest` counts decoded bytes: what fits must not depend on how the browser spelled it.
    std::optional<std::string> given(std::string_view name, std::size_t longest);

    // For these two, an absent variable is an empty one.
    std::string text(std::string_view name, std::size_t longest) { return given(name, longest).value_or(""); }
    int number(std::string_view name, std::size_t longest);

    bool ok() const { return ok_; }

private:
    std::string_view query_string_;
    bool ok_ = true;
};

}  // namespace kelvaro
