#include "cloud/http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "common/text.h"

namespace kelvaro {
namespace {

constexpr long kConnectSeconds = 5;
constexpr long kExchangeSeconds = 15;

struct CurlDeleter {
    void operator()(CURL* transfer) const { curl_easy_cleanup(transfer); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, CurlDeleter>;

struct Body {
    std::string bytes;
    std::size_t limit = 0;
};

// Taking less than was offered ends the transfer.
std::size_t collect(char* bytes, std::size_t, std::size_t count, void* destination) {
    Body& body = *static_cast<Body*>(destination);
    const std::size_t taken = std::min(count, body.limit - body.bytes.size());
    body.bytes.append(bytes, taken);
    return taken;
}

curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The library sends header lines as they stand, so a value with a line break would add a header of its own.
std::optional<HeaderList> header_list(const std::vector<Header>& headers) {
    HeaderList list;
    for (const auto& [name, value] : headers) {
        if (has_control_character(value)) return std::nullopt;
        // "Name;" is the library's way to say a header without a value.
        const std::string line = concat({name, value.empty() ? ";" : ": ", value});
        curl_slist* const first = curl_slist_append(list.get(), line.c_str());
        if (!first) return std::nullopt;
        if (!list) list.reset(first);
    }
    return list;
}

void allow_only_http(CURL* transfer) {
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(transfer, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(transfer, CURLOPT_PROTOCOLS, long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
#endif
}

}  // namespace

CurlClient::CurlClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }

CurlClient::~CurlClient() { curl_global_cleanup(); }

std::optional<std::string> CurlClient::get(const std::string& url, const std::vector<Header>& headers,
                                           std::size_t limit) {
    const auto lines = header_list(headers);
    const std::unique_ptr<CURL, CurlDeleter> owner(curl_easy_init());
    CURL* const transfer = owner.get();
    if (!lines || !transfer) return std::nullopt;

    Body body{{}, limit};
    allow_only_http(transfer);
    curl_easy_setopt(transfer, CURLOPT_URL, url.c_str());
    curl_easy_setopt(transfer, CURLOPT_HTTPHEADER, lines->get());
    curl_easy_setopt(transfer, CURLOPT_PROXY, "");
    curl_easy_setopt(transfer, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(transfer, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(transfer, CURLOPT_TIMEOUT, kExchangeSeconds);
    curl_easy_setopt(transfer, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(transfer, CURLOPT_WRITEDATA, &body);

    if (curl_easy_perform(transfer) != CURLE_OK && body.bytes.size() < limit) return std::nullopt;
    return std::move(body.bytes);
}

}  // namespace kelvaro
