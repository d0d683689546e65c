#pragma once

#include <string_view>

namespace kelvaro {

// Decimal numbers joined by single dots, such as "1.0.22".
bool is_version_text(std::string_view text);

// 1 when `a` is newer, -1 when it is older, else 0. A missing component counts as 0.
int version_compare(std::string_view a, std::string_view b);

}  // namespace kelvaro
