// What the administrator is shown in place of a value.
#pragma once

namespace kelvaro {

inline constexpr char kUnavailable[] = "Unavailable";
inline constexpr char kEmptyOption[] = "!empty!!";
inline constexpr char kPleaseWait[] = "Please wait...";

}  // namespace kelvaro
