// An input is the Content-Type on a line of its own, and then the body.
#include <unistd.h>

#include "common/files.h"
#include "common/text.h"
#include "fuzz.h"
#include "support/fake_connection.h"
#include "web/upload.h"

using namespace kelvaro;

namespace {

// The number of whole parts, and the file that is left.
std::pair<int, std::string> upload(const Request& request, std::string_view body, std::size_t piece) {
    const std::string name = "kelvaro-fuzz-upload-" + std::to_string(::getpid());
    const std::string path = "/dev/shm/" + name;
    FakeConnection connection(std::string(body), piece);
    const int parts = mg_upload(request, connection, "/dev/shm", name);
    std::string stored = read_file(path).value_or("");
    ::unlink(path.c_str());
    return {parts, std::move(stored)};
}

}  // namespace

FUZZ(input) {
    Request request;
    request.http_headers = {{"Content-Type", first_line(input)}};
    const auto body = input.substr(std::min(input.size(), request.http_headers[0].value.size() + 1));

    const auto whole = upload(request, body, std::string::npos);
    REQUIRE(contains(body, whole.second));
    REQUIRE(upload(request, body, 1 + body.size() % 97) == whole);
}
