#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/paths.h"

namespace kelvaro {

struct ListeningPort {
    std::uint16_t port = 0;
    bool tls = false;
};

struct ServerOptions {
    std::vector<ListeningPort> listening_ports;
    std::size_t num_threads = 3;  // one client address gets half of them, rounded up
    std::string document_root = paths::kDocumentRoot;
    std::string ssl_certificate = paths::kCertificate;  // read only when a listener has TLS
    Ipv4 listening_address;                             // every address, unless one is given

    // Each may hold a file open too, and a process has 1024 descriptors.
    std::size_t max_connections = 256;
    std::size_t max_connections_per_address = 64;

    // Each is for the whole of its stage, so trickling gains nothing.
    std::chrono::milliseconds request_time = std::chrono::seconds(10);  // handshake, head and a form's body
    std::chrono::milliseconds queue_time = std::chrono::seconds(60);    // until a worker is free
    std::chrono::milliseconds upload_time = std::chrono::minutes(15);   // a large body
    std::chrono::milliseconds reply_time = std::chrono::seconds(30);    // from the handler's return to the close

    std::chrono::milliseconds upload_silence = std::chrono::seconds(30);
    std::uint64_t max_upload_bytes = 64 << 20;  // uploads are stored in memory
};

}  // namespace kelvaro
