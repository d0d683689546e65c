#include "common/md5.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/bytes.h"

namespace kelvaro {
namespace {

constexpr std::size_t kBlock = 64;

// The shifts of each round's steps, and the sines' integer parts, as RFC 1321 tabulates them.
constexpr unsigned kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr std::uint32_t rotate_left(std::uint32_t word, unsigned count) {
    return (word << count) | (word >> (32 - count));
}

}  // namespace

Md5& Md5::update(std::string_view bytes) {
    const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    if (left == 0) return *this;  // an empty view may have no bytes to point at
    auto held = static_cast<std::size_t>(length_ % kBlock);
    length_ += left;
    if (held > 0) {
        const std::size_t taken = std::min(left, kBlock - held);
        std::memcpy(pending_.data() + held, next, taken);
        next += taken;
        left -= taken;
        held += taken;
        if (held < kBlock) return *this;
        compress(pending_.data());
    }
    for (; left >= kBlock; next += kBlock, left -= kBlock) compress(next);
    if (left > 0) std::memcpy(pending_.data(), next, left);
    return *this;
}

Md5::Digest Md5::digest() {
    const std::uint64_t bits = length_ * 8;
    static constexpr unsigned char kPadding[kBlock] = {0x80};
    // A one bit, zeros up to 8 bytes short of a block's end, then the length in bits, low byte first.
    const auto held = static_cast<std::size_t>(length_ % kBlock);
    update({reinterpret_cast<const char*>(kPadding), (kBlock + 55 - held) % kBlock + 1});
    std::string length;  // short enough to need no allocation
    append_integer<ByteOrder::little>(length, bits);
    update(length);

    Digest digest;
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<char>(state_[i / 4] >> (8 * (i % 4)));
    return digest;
}

void Md5::compress(const unsigned char* block) {
    // The message's words are little-endian whatever the processor's order.
    ByteReader<ByteOrder::little> reader({reinterpret_cast<const char*>(block), kBlock});
    std::uint32_t words[16];
    for (std::uint32_t& word : words) word = reader.integer<std::uint32_t>();

    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // Each step mixes three of the words, adds a word of the block and a sine, and rotates the four by one.
    const auto step = [&](unsigned index, std::uint32_t mixed, unsigned word) {
        const std::uint32_t sum = a + mixed + kSines[index] + words[word];
        a = d;
        d = c;
        c = b;
        b += rotate_left(sum, kShifts[index / 16][index % 4]);
    };
    for (unsigned i = 0; i < 16; ++i) step(i, (b & c) | (~b & d), i);
    for (unsigned i = 16; i < 32; ++i) step(i, (d & b) | (~d & c), (5 * i + 1) % 16);
    for (unsigned i = 32; i < 48; ++i) step(i, b ^ c ^ d, (3 * i + 5) % 16);
    for (unsigned i = 48; i < 64; ++i) step(i, c ^ (b | ~d), (7 * i) % 16);
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

}  // namespace kelvaro
