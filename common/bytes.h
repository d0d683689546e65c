// Wire integers, assembled from bytes so that the processor's own order and alignment never matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvaro {

enum class ByteOrder { big, little };

// Appends the low `size` bytes of the value.
template <ByteOrder order, typename T>
void append_integer(std::string& bytes, T value, std::size_t size = sizeof(T)) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t place = order == ByteOrder::big ? size - 1 - i : i;
        bytes += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * place));
    }
}

// A cursor that cannot leave its buffer. A read past the end gives nothing and makes ok() false for good, so a parser
// reads all of its fields and asks once.
template <ByteOrder order>
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : rest_(bytes) {}

    std::string_view bytes(std::size_t size) {
        if (size > rest_.size()) {
            ok_ = false;
            rest_ = {};
            return {};
        }
        const auto taken = rest_.substr(0, size);
        rest_.remove_prefix(size);
        return taken;
    }

    template <typename T>
    T integer(std::size_t size = sizeof(T)) {
        const auto field = bytes(size);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < field.size(); ++i) {
            value = value << 8 | static_cast<unsigned char>(field[order == ByteOrder::big ? i : size - 1 - i]);
        }
        return static_cast<T>(value);
    }

    std::string_view rest() const { return rest_; }
    bool ok() const { return ok_; }

private:
    std::string_view rest_;
    bool ok_ = true;
};

}  // namespace kelvaro
