#include "common/version.h"

#include <algorithm>

#include "common/text.h"

namespace kelvaro {

bool is_version_text(std::string_view text) {
    const auto components = split(text, '.');
    return std::all_of(components.begin(), components.end(),
                       [](std::string_view component) { return !component.empty() && str_is_digits(component); });
}

int version_compare(std::string_view a, std::string_view b) {
    auto left = split(a, '.');
    auto right = split(b, '.');
    const auto count = std::max(left.size(), right.size());
    left.resize(count);
    right.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto x = leading_int(left[i]);
        const auto y = leading_int(right[i]);
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

}  // namespace kelvaro
