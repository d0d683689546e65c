#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "web/request.h"

namespace kelvaro {

// Any thread may call; each call waits for its answer.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // The first `limit` bytes of the reply's body, whatever its status. None when the exchange failed.
    virtual std::optional<std::string> get(const std::string& url, const std::vector<Header>& headers,
                                           std::size_t limit) = 0;
};

// Checks certificates, follows no redirect, and gives up after 5 s without a connection or 15 s in all.
class CurlClient final : public HttpClient {
public:
    CurlClient();
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;
    ~CurlClient() override;

    std::optional<std::string> get(const std::string& url, const std::vector<Header>& headers,
                                   std::size_t limit) override;
};

}  // namespace kelvaro
