#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvaro {

// MD5 (RFC 1321). RADIUS signs every packet with it, so a flood of forgeries costs one digest each: this one allocates
// nothing and keeps no lock, where a general-purpose library's look-up of the algorithm cost ten times the digest.
class Md5 {
public:
    using Digest = std::array<char, 16>;

    Md5& update(std::string_view bytes);
    // Ends the message; the object is then spent.
    Digest digest();

private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 4> state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint64_t length_ = 0;  // in bytes
    std::array<unsigned char, 64> pending_{};
};

}  // namespace kelvaro
