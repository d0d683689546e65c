#pragma once

#include <mutex>

#include "web/connection.h"

namespace kelvaro {

// The HTTPS listener's key and certificate, as the administrator replaces them.
class Certificate {
public:
    // Answers the request. A file that was accepted ends the process, because only a start loads it.
    void upload(const Request& request, Connection& connection);

private:
    std::mutex turn_;
};

}  // namespace kelvaro
