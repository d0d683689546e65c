#include "web/upload.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>

#include "common/files.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace kelvaro {
namespace {

constexpr std::size_t kLongestBoundary = 99;
constexpr std::size_t kLongestPartHead = 1024;
// What a browser's form adds to a file: a few parts' heads and boundaries.
constexpr std::uint64_t kLongestFraming = 16 * 1024;

std::string_view boundary_of(std::string_view content_type) {
    constexpr std::string_view kKey = "boundary=";
    const auto key = content_type.find(kKey);
    if (key == std::string_view::npos) return {};
    auto text = content_type.substr(key + kKey.size());
    const bool quoted = starts_with(text, "\"");
    if (quoted) text.remove_prefix(1);
    return text.substr(0, std::min(text.find(quoted ? '"' : ' '), kLongestBoundary));
}

// Content-Disposition: form-data; name="field" filename="name"
bool names_a_file(std::string_view header_line) {
    constexpr std::string_view kKey = "filename=\"";
    const auto words = str_tokenize(header_line, " ");
    return words.size() >= 4 && words[0] == "Content-Disposition:" && starts_with(words[3], kKey) &&
           words[3].substr(kKey.size(), 1) != "\"";
}

UniqueFd create_anew(const std::string& path) {
    ::unlink(path.c_str());
    return UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

class MultipartReader {
public:
    MultipartReader(Connection& connection, std::string_view boundary)
        : connection_(connection), delimiter_(concat({"\r\n--", boundary})) {}

    // Reads a part's headers. False when no part follows, or one that is not a file.
    bool begin_file() {
        constexpr std::string_view kBlankLine = "\r\n\r\n";
        while (!contains(buffer_, kBlankLine)) {
            if (buffer_.size() >= kLongestPartHead || !fill()) return false;
        }
        const std::size_t size = buffer_.find(kBlankLine) + kBlankLine.size();
        const auto lines = str_tokenize(std::string_view(buffer_).substr(0, size), "\r\n");
        const bool file = size <= kLongestPartHead && std::any_of(lines.begin(), lines.end(), names_a_file);
        buffer_.erase(0, size);
        return file;
    }

    enum class Copy { whole, cut, too_large };

    Copy copy_to(int file, std::uint64_t longest) {
        std::uint64_t written = 0;
        do {
            const auto end = buffer_.find(delimiter_);
            // The tail may be the beginning of a delimiter.
            const std::size_t count =
                end != std::string::npos ? end : buffer_.size() - std::min(buffer_.size(), delimiter_.size());
            written += count;
            if (written > longest) return Copy::too_large;
            if (!move_to(file, count)) return Copy::cut;
            if (end != std::string::npos) return Copy::whole;
        } while (fill());
        return Copy::cut;
    }

    // A caller may end the process after its reply, and unread bytes would make that a reset, which loses the reply.
    void skip_rest() {
        while (fill()) buffer_.clear();
    }

private:
    bool fill() {
        char bytes[8192];
        const std::size_t count = connection_.mg_read(bytes, sizeof bytes);
        buffer_.append(bytes, count);
        return count > 0;
    }

    bool move_to(int file, std::size_t count) {
        const bool written = write_all(file, std::string_view(buffer_).substr(0, count));
        buffer_.erase(0, count);
        return written;
    }

    Connection& connection_;
    std::string delimiter_;
    std::string buffer_;
};

}  // namespace

Upload mg_upload(const Request& request, Connection& connection, const std::string& directory,
                 const std::string& fixed_name, std::uint64_t longest_file) {
    Upload upload;
    const auto length = request.mg_get_header("Content-Length");
    // A length that is no number reads as 0 here too, and the server gives such a body nothing to read.
    if (length && std::strtoull(std::string(*length).c_str(), nullptr, 10) > longest_file + kLongestFraming) {
        upload.too_large = true;
        return upload;
    }
    const auto boundary = boundary_of(request.mg_get_header("Content-Type").value_or(""));
    if (boundary.empty()) return upload;

    const std::string path = directory + '/' + fixed_name;
    MultipartReader parts(connection, boundary);
    while (parts.begin_file()) {
        const UniqueFd file = create_anew(path);
        const auto copy = file ? parts.copy_to(file.get(), longest_file) : MultipartReader::Copy::cut;
        if (copy != MultipartReader::Copy::whole) {
            ::unlink(path.c_str());
            // What came whole before was replaced by this part, and is gone too.
            return {0, copy == MultipartReader::Copy::too_large};
        }
        ++upload.stored;
    }
    parts.skip_rest();
    return upload;
}

}  // namespace kelvaro
