#include "web/upload.h"

#include <fcntl.h>

#include <algorithm>

#include "common/files.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace kelvaro {
namespace {

constexpr std::size_t kLongestBoundary = 99;
constexpr std::size_t kLongestPartHead = 1024;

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

    // True when all of the part's data was written.
    bool copy_to(int file) {
        do {
            const auto end = buffer_.find(delimiter_);
            if (end != std::string::npos) return move_to(file, end);
            // The tail may be the beginning of a delimiter.
            if (!move_to(file, buffer_.size() - std::min(buffer_.size(), delimiter_.size()))) return false;
        } while (fill());
        return false;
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

int mg_upload(const Request& request, Connection& connection, const std::string& directory,
              const std::string& fixed_name) {
    const auto boundary = boundary_of(request.mg_get_header("Content-Type").value_or(""));
    if (boundary.empty()) return 0;

    const std::string path = directory + '/' + fixed_name;
    MultipartReader parts(connection, boundary);
    int stored = 0;
    while (parts.begin_file()) {
        const UniqueFd file = create_anew(path);
        if (!file || !parts.copy_to(file.get())) break;
        ++stored;
    }
    parts.skip_rest();
    return stored;
}

}  // namespace kelvaro
