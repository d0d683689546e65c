#include "common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "common/lifetime.h"
#include "common/log.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace kelvaro {
namespace {

UniqueFd open_to_read(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

// The lock is the directory's, because the file's own would go with the inode that each writer replaces.
UniqueFd lock_directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    UniqueFd directory = open_to_read(slash == std::string::npos ? "." : path.substr(0, slash + 1));
    while (directory && ::flock(directory.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return {};
    }
    return directory;
}

bool replace_in(const UniqueFd& directory, const std::string& path, std::string_view content, mode_t new_mode) {
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : new_mode;

    const std::string beside = path + ".tmp";
    ::unlink(beside.c_str());
    const UniqueFd file(::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file || !write_all(file.get(), content) || ::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0 ||
        ::rename(beside.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(beside.c_str());
        errno = error;
        return false;
    }
    ::fsync(directory.get());
    return true;
}

}  // namespace

bool file_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::optional<std::string> read_file(const std::string& path) {
    const UniqueFd file = open_to_read(path);
    return file ? read_all(file.get()) : std::nullopt;
}

std::vector<std::string> list_directory(const std::string& path) {
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(path.c_str()), ::closedir);
    if (!directory) return {};
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> read_link(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    if (size < 0) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(size));
}

std::optional<std::string> read_first_line(const std::string& path, std::size_t limit) {
    const UniqueFd file = open_to_read(path);
    const auto start = file ? read_all(file.get(), limit) : std::nullopt;
    if (!start || start->empty()) return std::nullopt;
    return first_line(*start);
}

std::string read_file_to_str(const std::string& path) {
    const UniqueFd file = open_to_read(path);
    if (!file) {
        KELVARO_LOG(LOG_ERR, "File error read_file_to_str");
        end_process(1);
    }
    try {
        if (auto content = read_all(file.get())) return std::move(*content);
    } catch (const std::bad_alloc&) {
        KELVARO_LOG(LOG_ERR, "Memory error read_file_to_str");
        end_process(2);
    }
    KELVARO_LOG(LOG_ERR, "Reading error read_file_to_str");
    end_process(3);
}

bool replace_file(const std::string& path, std::string_view content, mode_t new_mode) {
    const UniqueFd directory = lock_directory_of(path);
    return directory && replace_in(directory, path, content, new_mode);
}

bool edit_file(const std::string& path, const FileEdit& edit) {
    const UniqueFd directory = lock_directory_of(path);
    const auto before = directory ? read_file(path) : std::nullopt;
    const auto after = before ? edit(*before) : std::nullopt;
    // Flash wears, and most start-up edits find their line in place.
    return after && (after == before || replace_in(directory, path, *after, 0600));
}

bool move_file_over(const std::string& finished, const std::string& path) {
    const UniqueFd directory = lock_directory_of(path);
    const UniqueFd file = open_to_read(finished);
    if (!directory || !file || ::fsync(file.get()) != 0 || ::rename(finished.c_str(), path.c_str()) != 0) return false;
    ::fsync(directory.get());
    return true;
}

std::optional<std::string> read_all(int fd, std::size_t limit) {
    std::string bytes;
    char buffer[8192];
    while (bytes.size() < limit) {
        const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (count == 0) break;
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
    return bytes;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace kelvaro
