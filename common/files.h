#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

bool file_exists(const std::string& path);

std::optional<std::string> read_file(const std::string& path);

// The names that do not begin with a dot, sorted.
std::vector<std::string> list_directory(const std::string& path);

std::optional<std::string> read_link(const std::string& path);

// None when the file is missing or empty.
std::optional<std::string> read_first_line(const std::string& path, std::size_t limit);

// For a file that the program cannot do without: a failure is logged and ends the process with status 1, 2 or 3.
std::string read_file_to_str(const std::string& path);

// Replaces the file whole, so that a power cut or a full disk leaves the old content or the new. The file keeps its
// mode; `new_mode` is for one that does not exist yet. Writers take turns, also across processes. On a failure, errno
// tells why.
[[nodiscard]] bool replace_file(const std::string& path, std::string_view content, mode_t new_mode = 0644);

// Reads, changes and replaces an existing file with no other writer in between. `edit` gives the new content, or none
// to fail; it must not write files itself.
using FileEdit = std::function<std::optional<std::string>(const std::string& content)>;
[[nodiscard]] bool edit_file(const std::string& path, const FileEdit& edit);

// Replaces the file at `path` with a finished one in the same directory, which brings its own mode.
[[nodiscard]] bool move_file_over(const std::string& finished, const std::string& path);

// Reads to the end, or until `limit` bytes have come.
std::optional<std::string> read_all(int fd, std::size_t limit = std::string::npos);
[[nodiscard]] bool write_all(int fd, std::string_view bytes);

}  // namespace kelvaro
