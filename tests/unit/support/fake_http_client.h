#pragma once

#include "cloud/http_client.h"

namespace kelvaro {

// Keeps the URLs asked for, and answers each with `body`.
class FakeHttpClient : public HttpClient {
public:
    std::optional<std::string> get(const std::string& url, const std::vector<Header>&, std::size_t limit) override {
        urls.push_back(url);
        return body ? std::optional(body->substr(0, limit)) : std::nullopt;
    }

    std::optional<std::string> body;
    std::vector<std::string> urls;
};

}  // namespace kelvaro
