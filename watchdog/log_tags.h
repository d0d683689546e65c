#pragma once

namespace kelvaro {

inline constexpr char kWatchTag[] = "Kwatch";
inline constexpr char kWatchInfoTag[] = "Kwatch Info";

}  // namespace kelvaro
