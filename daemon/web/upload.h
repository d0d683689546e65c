#pragma once

#include <cstdint>
#include <string>

#include "web/connection.h"

namespace kelvaro {

struct Upload {
    int stored = 0;          // file parts stored whole
    bool too_large = false;  // the body, or a file part, was longer than allowed
};

// Stores each file part of a multipart body as directory/fixed_name, a new file of mode 0600. A part that does not
// arrive whole, or is longer than `longest_file`, is removed, and so is a file stored before it: the body is not read
// on. A body that says it is longer than such a file and its framing is not read at all. The client's own file name is
// not used.
Upload mg_upload(const Request& request, Connection& connection, const std::string& directory,
                 const std::string& fixed_name, std::uint64_t longest_file);

}  // namespace kelvaro
