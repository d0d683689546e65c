// The replies that the server gives by itself: files of the document root, and errors.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "web/request.h"

namespace kelvaro {

struct FileStatus {
    bool is_directory = false;
    std::uint64_t size = 0;
    std::time_t modification_time = 0;
};

std::optional<FileStatus> mg_stat(const std::string& path);

std::string error_reply(int status, std::string_view reason, std::string_view detail);

// `head`, and then `length` bytes of `file` from where it stands: a slow reader must not cost a whole file of memory.
struct FileReply {
    std::string head;
    UniqueFd file;
    std::uint64_t length = 0;
};

FileReply file_reply(const std::string& document_root, const Request& request);

}  // namespace kelvaro
