/*
 * Feeds bytes to a RequestReader and checks when a request is complete, how its parts are decoded
 * and what is refused. The later tests look up form values and cookies, which have a size limit
 * that works like a buffer's. Tests that need only the finished request go through parsed(), which
 * expects one feed to be enough.
 */
#include <gmock/gmock.h>

#include "web/request_reader.h"

namespace kelvaro {
namespace {

using namespace std::string_literals;
using Status = RequestReader::Status;

Request parsed(const std::string& bytes) {
    RequestReader reader;
    EXPECT_EQ(reader.feed(bytes), Status::complete) << bytes;
    return reader.request();
}

TEST(RequestReader, IsCompleteWithTheLastByteOfTheBody) {
    const std::string bytes = "POST /a%20b+c?x=%41 HTTP/1.1\r\nhost: one\r\nHOST: two\r\nContent-Length: 3\r\n\r\nu=1";
    RequestReader reader;
    // Byte by byte, since a connection may deliver a request in pieces of any size.
    for (const char& byte : std::string_view(bytes).substr(0, bytes.size() - 1)) {
        ASSERT_EQ(reader.feed({&byte, 1}), Status::incomplete);
    }
    // The two bytes beyond the announced length of 3 do not become part of the form.
    ASSERT_EQ(reader.feed("1\r\n"), Status::complete);

    const Request& request = reader.request();
    EXPECT_EQ(request.request_method, "POST");
    // In the path a plus sign stays as it is, and the query is kept undecoded. Of repeated
    // headers, mg_get_header gives the first and last_header the last.
    EXPECT_EQ(request.uri, "/a b+c");
    EXPECT_EQ(request.query_string, "x=%41");
    EXPECT_EQ(request.form(), "u=1");
    EXPECT_EQ(request.mg_get_header("Host"), "one");
    EXPECT_EQ(request.last_header("Host"), "two");
}

TEST(RequestReader, NoPathLeadsUpwards) {
    // Steps upwards are dropped, not followed: /a/.. gives /a and not the root. Escapes are
    // decoded before that, and only once, so %252e ends as the harmless text %2e. An incomplete
    // escape stays as sent.
    const std::pair<const char*, const char*> paths[] = {
        {"/", "/"},
        {"//a///b/", "/a/b/"},
        {"/../../etc", "/etc"},
        {"/a/..", "/a"},
        {"/%2e%2E%2f.%2e/x", "/x"},
        {"/%252e%252e/x", "/%2e%2e/x"},
        {"/a..b", "/a..b"},
        {"/..", "/"},
        {"/%4", "/%4"},
    };
    for (const auto& [sent, seen] : paths) EXPECT_EQ(parsed("GET "s + sent + " HTTP/1.0\r\n\r\n").uri, seen);
}

TEST(RequestReader, KeepsTheTargetAsItCame) {
    const Request request = parsed("GET /a%2Fb/%2e%2e//c?x=%2f&y HTTP/1.0\r\n\r\n");
    EXPECT_EQ(request.uri, "/a/b/c");
    EXPECT_EQ(request.target, "/a%2Fb/%2e%2e//c?x=%2f&y");
}

TEST(RequestReader, RefusesWhatIsNoRequest) {
    // The s suffix keeps the bytes after an embedded \0, where a plain literal would end. The
    // folded header exceeds 9000 bytes but the head stays below 16384, so the result is malformed
    // and not too_large.
    for (const std::string& bytes : {
             "GET /a%00.png HTTP/1.0\r\n\r\n"s,
             "GET a HTTP/1.0\r\n\r\n"s,
             "GET / HTTP/1.0\n\n"s,
             "GET /\r\n\r\n"s,
             "\r\n\r\n"s,
             "GET / HTTP/1.0\r\nHost: a\rSet-Cookie: b\r\n\r\n"s,
             "GET / HTTP/1.0\r\nHost: a\0b\r\n\r\n"s,
             "GET / HTTP/1.0\r\nFolded: a\r\n " + std::string(9000, 'b') + "\r\n\r\n",
         }) {
        EXPECT_EQ(RequestReader().feed(bytes), Status::malformed) << bytes;
    }
}

TEST(RequestReader, HoldsToItsLimits) {
    // The fixed text around the path takes 5 + 13 = 18 bytes.
    const auto head_of = [](std::size_t size) { return "GET /" + std::string(size - 18, 'a') + " HTTP/1.0\r\n\r\n"; };
    EXPECT_EQ(RequestReader().feed(head_of(16384)), Status::complete);
    EXPECT_EQ(RequestReader().feed(head_of(16385)), Status::too_large);

    std::string many = "GET / HTTP/1.0\r\n";
    for (int i = 0; i < 100; ++i) many += "A: b\r\n";
    // Headers beyond the 64th are dropped without an error.
    EXPECT_EQ(parsed(many + "\r\n").http_headers.size(), 64U);

    // A length above 16384 or one that is no usable number still gives a complete request, with
    // its headers but without a body.
    for (const char* length : {"16385", "5000000000", "many", "-1"}) {
        const Request request = parsed("POST / HTTP/1.1\r\nContent-Length: "s + length + "\r\nA: b\r\n\r\nu=1");
        EXPECT_EQ(request.body, "");
        EXPECT_EQ(request.mg_get_header("A"), "b");
    }
}

TEST(RequestReader, KeepsAValuesTrailingBlanks) {
    const Request request = parsed("GET / HTTP/1.0\r\nKey:  k \r\nFolded: a\r\n b\r\nEmpty:\r\n\r\n");
    EXPECT_EQ(request.mg_get_header("key"), "k ");
    EXPECT_EQ(request.mg_get_header("folded"), "a b");
    EXPECT_EQ(request.mg_get_header("empty"), "");
}

TEST(Forms, AValueIsFoundByItsWholeNameAndMeasuredEncoded) {
    const std::string form = "xuser=1&flag&USER=a+%2B%zz&user=2&empty=";
    // The name is compared without regard to case and the first match wins. The encoded value has
    // 8 characters and must be shorter than the limit, so 9 suffices and 8 does not. The invalid
    // escape %zz is left alone.
    EXPECT_EQ(mg_get_var(form, "user", 9), "a +%zz");
    EXPECT_EQ(mg_get_var(form, "user", 8), std::nullopt);
    EXPECT_EQ(mg_get_var(form, "empty", 1), "");
    EXPECT_EQ(mg_get_var(form, "flag", 9), std::nullopt);
}

TEST(Forms, ACookieIsFoundByItsWholeName) {
    const Request request = parsed("GET / HTTP/1.0\r\nCookie: x_id=1; idx=2; id=\"yes\";last=no\r\n\r\n");
    // The quotes are removed before measuring: yes has 3 characters and needs a limit of 4.
    EXPECT_EQ(request.mg_get_cookie("id", 4), "yes");
    EXPECT_EQ(request.mg_get_cookie("id", 3), std::nullopt);
    EXPECT_EQ(request.mg_get_cookie("last", 4), "no");
    EXPECT_EQ(Request().mg_get_cookie("id", 4), std::nullopt);
}

}  // namespace
}  // namespace kelvaro
