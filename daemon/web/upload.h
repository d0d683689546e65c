#pragma once

#include <string>

#include "web/connection.h"

namespace kelvaro {

// Stores each file part of a multipart body as directory/fixed_name, a new file of mode 0600, and gives the number of
// parts that were stored whole. A part that was cut short stays as far as it came. The client's own file name is not
// used.
int mg_upload(const Request& request, Connection& connection, const std::string& directory,
              const std::string& fixed_name);

}  // namespace kelvaro
