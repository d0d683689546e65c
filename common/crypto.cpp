#include "common/crypto.h"

#include <sodium.h>

#include <stdexcept>

#include "common/encoding.h"
#include "common/md5.h"

namespace kelvaro {
namespace {

// libsodium opens its random source on first use, and only sodium_init() makes that safe among threads.
void init_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

std::string md5(std::initializer_list<std::string_view> parts) {
    Md5 digest;
    for (const auto part : parts) digest.update(part);
    const Md5::Digest bytes = digest.digest();
    return {bytes.begin(), bytes.end()};
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

std::string random_bytes(std::size_t count) {
    init_sodium();
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), count);
    return bytes;
}

std::string gen_random_digits(std::size_t count) {
    init_sodium();
    std::string digits(count, '0');
    for (char& digit : digits) digit = static_cast<char>('0' + randombytes_uniform(10));
    return digits;
}

std::string gen_uuid_global() {
    std::string uuid = to_hex(random_bytes(16));
    for (const std::size_t position : {8, 13, 18, 23}) uuid.insert(position, 1, '-');
    return uuid;
}

}  // namespace kelvaro
