#include "web/file_reply.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <utility>

#include "common/settings.h"
#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::pair<const char*, const char*> kContentTypes[] = {
    {".html", "text/html"},    {".htm", "text/html"},         {".css", "text/css"},     {".js", "text/javascript"},
    {".png", "image/png"},     {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},  {".gif", "image/gif"},
    {".svg", "image/svg+xml"}, {".json", "application/json"}, {".ico", "image/x-icon"},
};

const char* content_type(std::string_view path) {
    const std::string lower = str_tolower(path);
    for (const auto& [ending, type] : kContentTypes) {
        if (ends_with(lower, ending)) return type;
    }
    return "text/plain";
}

bool is_hidden(std::string_view path) { return contains(path, ".htpasswd") || contains(path, ".kvpasswd"); }

FileStatus status_from(const struct stat& facts) {
    return {S_ISDIR(facts.st_mode), static_cast<std::uint64_t>(facts.st_size), facts.st_mtime};
}

std::string http_date(std::time_t time) {
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[40];
    return {text, std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts)};
}

std::string etag_of(const FileStatus& status) {
    return str_format("\"%" PRIx64 ".%" PRIx64 "\"", static_cast<std::uint64_t>(status.modification_time), status.size);
}

bool is_cached(const Request& request, const FileStatus& status) {
    if (const auto etag = request.mg_get_header("If-None-Match")) return *etag == etag_of(status);
    return request.mg_get_header("If-Modified-Since") == http_date(status.modification_time);
}

struct Range {
    std::uint64_t first;
    std::uint64_t last;
};

// "bytes=FIRST-" or "bytes=FIRST-LAST". Any other wish may be ignored, and is.
std::optional<Range> wanted_range(const Request& request, std::uint64_t size) {
    constexpr std::string_view kUnit = "bytes=";
    const auto text = request.mg_get_header("Range").value_or("");
    if (!starts_with(text, kUnit)) return std::nullopt;
    const auto ends = split(text.substr(kUnit.size()), '-');
    if (ends.size() != 2) return std::nullopt;
    const auto first = parse_number<std::uint64_t>(ends[0]);
    const auto last = ends[1].empty() ? size : parse_number<std::uint64_t>(ends[1]);
    if (!first || !last || *first >= size || *first > *last) return std::nullopt;
    return Range{*first, std::min(*last, size - 1)};
}

FileReply send_file(const Request& request, UniqueFd file, const FileStatus& status) {
    const auto range = wanted_range(request, status.size);
    const std::uint64_t length = range ? range->last - range->first + 1 : status.size;
    std::string head = str_format(
        "HTTP/1.1 %s\r\nDate: %s\r\nLast-Modified: %s\r\nEtag: %s\r\nContent-Type: %s\r\nContent-Length: %" PRIu64
        "\r\nConnection: close\r\nAccept-Ranges: bytes\r\nAccess-Control-Allow-Origin: %s\r\n",
        range ? "206 Partial Content" : "200 OK", http_date(std::time(nullptr)).c_str(),
        http_date(status.modification_time).c_str(), etag_of(status).c_str(), content_type(request.uri), length,
        settings::kCloudConsoleOrigin);
    if (range) {
        head += str_format("Content-Range: bytes %" PRIu64 "-%" PRIu64 "/%" PRIu64 "\r\n", range->first, range->last,
                           status.size);
        ::lseek(file.get(), static_cast<off_t>(range->first), SEEK_SET);
    }
    return {head + "\r\n", std::move(file), request.request_method == "HEAD" ? 0 : length};
}

}  // namespace

std::optional<FileStatus> mg_stat(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    return status_from(facts);
}

std::string error_reply(int status, std::string_view reason, std::string_view detail) {
    const std::string phrase(reason);
    const bool has_body = status >= 200 && status != 204 && status != 304;
    const std::string body = has_body ? str_format("Error %d: %s\n", status, phrase.c_str()).append(detail) : "";
    return str_format(
               "HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %zu\r\nConnection: close\r\n"
               "Access-Control-Allow-Origin: %s\r\n\r\n",
               status, phrase.c_str(), body.size(), settings::kCloudConsoleOrigin) +
           body;
}

FileReply file_reply(const std::string& document_root, const Request& request) {
    const std::string path = document_root + request.uri;
    if (is_hidden(path)) return {error_reply(403, "Forbidden", "Access Forbidden")};

    // Opening a FIFO would otherwise wait for its writer.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat facts {};
    if (!file || ::fstat(file.get(), &facts) != 0) return {error_reply(404, "Not Found", "File not found")};
    if (!S_ISREG(facts.st_mode)) return {error_reply(403, "Forbidden", "Access Forbidden")};

    const FileStatus status = status_from(facts);
    if (is_cached(request, status)) return {error_reply(304, "Not Modified", "")};
    return send_file(request, std::move(file), status);
}

}  // namespace kelvaro
