#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvaro {

// The 16 bytes of the MD5 digest of the parts, joined.
std::string md5(std::initializer_list<std::string_view> parts);

// Takes a time that tells nothing about where the two differ.
bool constant_time_equals(std::string_view a, std::string_view b);

// From the system's unpredictable source.
std::string random_bytes(std::size_t count);
std::string gen_random_digits(std::size_t count);

// 32 random hexadecimal digits, grouped 8-4-4-4-12.
std::string gen_uuid_global();

}  // namespace kelvaro
