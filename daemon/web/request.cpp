#include "web/request.h"

#include <algorithm>

#include "common/text.h"

namespace kelvaro {
namespace {

template <typename Iterator>
std::optional<std::string_view> find_header(Iterator first, Iterator last, std::string_view name) {
    const auto found =
        std::find_if(first, last, [&](const Header& header) { return equals_ignoring_case(header.name, name); });
    if (found == last) return std::nullopt;
    return found->value;
}

std::string_view without_quotes(std::string_view text) {
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    return quoted ? text.substr(1, text.size() - 2) : text;
}

}  // namespace

std::optional<std::string_view> Request::mg_get_header(std::string_view name) const {
    return find_header(http_headers.begin(), http_headers.end(), name);
}

std::optional<std::string_view> Request::last_header(std::string_view name) const {
    return find_header(http_headers.rbegin(), http_headers.rend(), name);
}

std::optional<std::string> Request::mg_get_cookie(std::string_view name, std::size_t size) const {
    for (const auto piece : split(mg_get_header("Cookie").value_or(""), ';')) {
        const auto cookie = trim(piece);
        if (!starts_with(cookie, name) || cookie.substr(name.size(), 1) != "=") continue;
        const auto value = without_quotes(cookie.substr(name.size() + 1));
        if (value.size() >= size) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> Request::get_query_var(std::string_view name, std::size_t size) const {
    return mg_get_var(query_string, name, size);
}

std::optional<std::string_view> find_var(std::string_view data, std::string_view name) {
    for (const auto pair : str_tokenize(data, "&")) {
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && equals_ignoring_case(pair.substr(0, equals), name)) {
            return pair.substr(equals + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::string> mg_get_var(std::string_view data, std::string_view name, std::size_t size) {
    const auto encoded = find_var(data, name);
    if (!encoded || encoded->size() >= size) return std::nullopt;
    return url_decode(str_replace(*encoded, "+", " "));
}

std::string url_decode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '%' && i + 2 < text.size();
        if (const auto byte = escape ? parse_number<unsigned char>(text.substr(i + 1, 2), 16) : std::nullopt) {
            decoded += static_cast<char>(*byte);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace kelvaro
