#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"

namespace kelvaro {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string request_method;
    std::string uri;           // the decoded path; it begins with "/" and has no "//" and no ".." segment
    std::string query_string;  // as it came
    std::string target;        // the path and query as they came, still encoded, for a redirect to the same address
    Ipv4 remote_ip;
    std::uint16_t local_port = 0;  // of the listener that accepted the connection
    std::vector<Header> http_headers;
    std::string body;  // whole, or empty when it is too large for a form: then only Connection::mg_read gives it

    // Names match in either case.
    std::optional<std::string_view> mg_get_header(std::string_view name) const;
    std::optional<std::string_view> last_header(std::string_view name) const;

    // Without its quotes. None when it is absent or has `size` characters or more.
    std::optional<std::string> mg_get_cookie(std::string_view name, std::size_t size) const;

    // mg_get_var on the query.
    std::optional<std::string> get_query_var(std::string_view name, std::size_t size) const;

    // Where a form's values are: the query of a GET, else the body.
    std::string_view form() const { return request_method == "GET" ? query_string : body; }
};

// The first value of that name, in either case, in URL-encoded form data; still encoded.
std::optional<std::string_view> find_var(std::string_view data, std::string_view name);

// The same, decoded. None when it is absent or its encoded form has `size` characters or more.
std::optional<std::string> mg_get_var(std::string_view data, std::string_view name, std::size_t size);

// A "%" without two hexadecimal digits stands for itself.
std::string url_decode(std::string_view text);

}  // namespace kelvaro
