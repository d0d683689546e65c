#include "web/request_reader.h"

// Only this file sees Beast, which is slow to compile.
#include <boost/beast/http/basic_parser.hpp>

#include <functional>
#include <limits>

#include "common/text.h"

namespace kelvaro {
namespace {

namespace http = boost::beast::http;

std::string_view standard(boost::beast::string_view text) { return {text.data(), text.size()}; }

// The segments are judged after decoding, so that no spelling of ".." gets through.
std::string clean_path(std::string_view encoded) {
    const std::string decoded = url_decode(encoded);
    std::string path;
    for (const auto segment : str_tokenize(decoded, "/")) {
        if (segment != "..") path.append("/").append(segment);
    }
    if (path.empty() || ends_with(decoded, "/")) path += '/';
    return path;
}

class HeadParser final : public http::basic_parser<true> {
public:
    using Error = boost::beast::error_code;

    HeadParser(std::string_view head, Request& request) : head_(head), request_(request) {
        header_limit(RequestReader::kLongestHead);
        body_limit(std::numeric_limits<std::uint64_t>::max());
    }

    Error parse() {
        Error error;
        request_.http_headers.clear();
        request_.http_headers.reserve(16);
        put(boost::asio::const_buffer(head_.data(), head_.size()), error);
        return error;
    }

private:
    using Text = boost::beast::string_view;

    void on_request_impl(http::verb, Text method, Text beast_target, int, Error& error) override {
        const auto target = standard(beast_target);
        const auto mark = target.find('?');
        request_.request_method = standard(method);
        request_.target = target;
        request_.uri = clean_path(target.substr(0, mark));
        if (mark != std::string_view::npos) request_.query_string = target.substr(mark + 1);
        // The system's calls would stop reading the path at a NUL.
        if (!starts_with(target, "/") || request_.uri.find('\0') != std::string::npos) error = http::error::bad_target;
    }

    void on_field_impl(http::field, Text name, Text value, Error&) override {
        if (request_.http_headers.size() == RequestReader::kMostHeaders) return;
        request_.http_headers.push_back({std::string(standard(name)), std::string(to_line_end(standard(value)))});
    }

    // Beast trims a value, but keys and hosts are compared as they were sent. A folded value lies outside the head.
    std::string_view to_line_end(std::string_view value) const {
        const std::less<> before;
        if (value.empty() || before(value.data(), head_.data()) || before(&head_.back(), value.data())) return value;
        const auto line = head_.substr(value.data() - head_.data());
        return line.substr(0, line.find('\r', value.size()));
    }

    void on_response_impl(int, Text, int, Error&) override {}
    void on_header_impl(Error&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, Error&) override {}
    std::size_t on_body_impl(Text, Error&) override { return 0; }
    void on_chunk_header_impl(std::uint64_t, Text, Error&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, Text, Error&) override { return 0; }
    void on_finish_impl(Error&) override {}

    std::string_view head_;
    Request& request_;
};

std::string without_content_length(std::string_view head) {
    std::string kept;
    for (const auto line : split_lines(head)) {
        if (!starts_with(str_tolower(line), "content-length:")) kept.append(line).append("\n");
    }
    return kept;
}

// Gives the length of the body; none for a malformed head.
std::optional<std::uint64_t> parse_head(std::string_view head, Request& request) {
    HeadParser parser(head, request);
    const auto error = parser.parse();
    if (!error) return parser.content_length().value_or(0);
    // A length that is no number counts as 0. No request follows on this connection that could be mistaken for it.
    if (error == http::error::bad_content_length && !HeadParser(without_content_length(head), request).parse()) {
        return 0;
    }
    return std::nullopt;
}

}  // namespace

RequestReader::Status RequestReader::feed(std::string_view bytes) {
    const std::size_t searched = buffer_.size();
    buffer_ += bytes;
    if (!has_head_) {
        const Status status = read_head(searched < 3 ? 0 : searched - 3);
        if (status != Status::complete) return status;
    }
    if (content_length_ > kLongestForm) return Status::complete;
    if (buffer_.size() < content_length_) return Status::incomplete;
    request_.body = buffer_.substr(0, static_cast<std::size_t>(content_length_));
    return Status::complete;
}

RequestReader::Status RequestReader::read_head(std::size_t search_from) {
    constexpr std::string_view kBlankLine = "\r\n\r\n";
    const auto allowed = std::string_view(buffer_).substr(0, kLongestHead);
    const auto end = allowed.find(kBlankLine, search_from);
    if (allowed.find("\n\n", search_from) < end) return Status::malformed;
    if (end == std::string_view::npos) return allowed.size() == kLongestHead ? Status::too_large : Status::incomplete;
    const auto head = allowed.substr(0, end + kBlankLine.size());
    const auto length = parse_head(head, request_);
    if (!length) return Status::malformed;

    content_length_ = *length;
    has_head_ = true;
    buffer_.erase(0, head.size());
    return Status::complete;
}

}  // namespace kelvaro
