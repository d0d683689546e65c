#include <algorithm>

#include "common/text.h"
#include "fuzz.h"
#include "portal/device_type.h"
#include "portal/redirect.h"
#include "web/request_reader.h"

using namespace kelvaro;
using Status = RequestReader::Status;

namespace {

Status read(RequestReader& reader, std::string_view input, std::size_t piece) {
    auto status = Status::incomplete;
    for (std::size_t at = 0; at < input.size() && status == Status::incomplete; at += piece) {
        status = reader.feed(input.substr(at, piece));
    }
    return status;
}

// The Host that a guest sends adds neither a header line nor a tag to its redirect.
void require_inert(std::string_view host) {
    PortalRedirect redirect{"http://portal.example/"};
    const std::string plain = portal_redirect_page(redirect);
    redirect.wanted_host = host;
    const std::string page = portal_redirect_page(redirect);
    for (const char c : {'\n', '<', '"'}) {
        REQUIRE(std::count(page.begin(), page.end(), c) == std::count(plain.begin(), plain.end(), c));
    }
}

}  // namespace

FUZZ(input) {
    RequestReader whole;
    if (read(whole, input, input.size()) != Status::complete) return;
    const Request& request = whole.request();

    RequestReader trickled;
    REQUIRE(read(trickled, input, 1 + input.size() % 17) == Status::complete);
    REQUIRE(trickled.request().uri == request.uri && trickled.request().body == request.body);

    REQUIRE(starts_with(request.uri, "/") && !contains(request.uri + '/', "/../"));
    REQUIRE(request.uri.find('\0') == std::string::npos);
    REQUIRE(mg_get_var(request.form(), "username", 100).value_or("").size() < 100);
    REQUIRE(request.get_query_var("sessauth", 33).value_or("").size() < 33);
    REQUIRE(request.mg_get_cookie("sessauth", 33).value_or("").size() < 33);
    device_type(request);
    require_inert(request.last_header("Host").value_or(""));
}
