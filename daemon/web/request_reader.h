#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/request.h"

namespace kelvaro {

// Puts a request together from its bytes, however they are cut up.
class RequestReader {
public:
    static constexpr std::size_t kLongestHead = 16384;
    static constexpr std::size_t kLongestForm = 16384;  // a longer body is not waited for
    static constexpr std::size_t kMostHeaders = 64;     // further ones are dropped

    enum class Status { incomplete, complete, malformed, too_large };

    // To be called until the status is no longer `incomplete`.
    Status feed(std::string_view bytes);

    Request& request() { return request_; }
    const Request& request() const { return request_; }
    std::uint64_t content_length() const { return content_length_; }

    // What has come after the head.
    std::string_view rest() const { return buffer_; }

private:
    Status read_head(std::size_t search_from);

    std::string buffer_;
    bool has_head_ = false;
    Request request_;
    std::uint64_t content_length_ = 0;
};

}  // namespace kelvaro
