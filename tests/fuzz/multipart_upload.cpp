// An input is the Content-Type on a line of its own, and then the body.
#include <unistd.h>

#include "common/files.h"
#include "common/text.h"
#include "fuzz.h"
#include "support/fake_connection.h"
#include "web/upload.h"

using namespace kelvaro;

namespace {

struct Outcome {
    int parts;
    bool too_large;
    std::string left;  // the file, if any

    bool operator==(const Outcome& other) const {
        return parts == other.parts && too_large == other.too_large && left == other.left;
    }
};

Outcome upload(const Request& request, std::string_view body, std::size_t piece, std::uint64_t longest) {
    const std::string name = "kelvaro-fuzz-upload-" + std::to_string(::getpid());
    const std::string path = "/dev/shm/" + name;
    FakeConnection connection(std::string(body), piece);
    const Upload upload = mg_upload(request, connection, "/dev/shm", name, longest);
    std::string left = read_file(path).value_or("");
    ::unlink(path.c_str());
    return {upload.stored, upload.too_large, std::move(left)};
}

}  // namespace

FUZZ(input) {
    Request request;
    request.http_headers = {{"Content-Type", first_line(input)}};
    const auto body = input.substr(std::min(input.size(), request.http_headers[0].value.size() + 1));
    // Some parts fit, others do not.
    const std::uint64_t longest = body.size() % 1024;

    const auto whole = upload(request, body, std::string::npos, longest);
    REQUIRE(contains(body, whole.left));
    REQUIRE(whole.left.size() <= longest);
    REQUIRE(whole.parts > 0 || whole.left.empty());
    REQUIRE(upload(request, body, 1 + body.size() % 97, longest) == whole);
}
