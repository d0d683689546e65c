/*
 * Asks file_reply for files in a temporary directory and compares the head and the bytes that a
 * client would receive. The fixture gives its one file a fixed time, so that the head is
 * predictable except for the date of the reply itself.
 */
#include "web/file_reply.h"

#include <gmock/gmock.h>
#include <utime.h>

#include "common/settings.h"
#include "common/text.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

using testing::EndsWith;
using testing::StartsWith;

const std::string kOrigin = concat({"Access-Control-Allow-Origin: ", settings::kCloudConsoleOrigin, "\r\n"});

struct FileReplies : testing::Test {
    FileReplies() {
        // 0x10000 is 65536 seconds, 18:12:16 on the first day of 1970. The Etag joins time and
        // size in hexadecimal: 10000 and a, for 10 bytes.
        const utimbuf times{0x10000, 0x10000};
        ::utime(root.write("logo.png", "0123456789").c_str(), &times);
    }

    std::string ask(const char* method, const char* uri, std::vector<Header> headers = {}) const {
        Request request{method, uri};
        request.http_headers = std::move(headers);
        const FileReply reply = file_reply(root.path(), request);
        // Reads no more than the announced length from where the file stands, so a partial reply
        // shows both a wrong start and a wrong end.
        return reply.head + read_all(reply.file.get(), static_cast<std::size_t>(reply.length)).value_or("");
    }

    TempDir root;
};

TEST_F(FileReplies, AFileComesWholeInPartOrNotAgain) {
    // Begins in the middle of the Date line, whose value changes with every run.
    const std::string head =
        " GMT\r\nLast-Modified: Thu, 01 Jan 1970 18:12:16 GMT\r\nEtag: \"10000.a\"\r\nContent-Type: image/png\r\n"
        "Content-Length: 10\r\nConnection: close\r\nAccept-Ranges: bytes\r\n" +
        kOrigin + "\r\n";
    EXPECT_THAT(ask("GET", "/logo.png"), AllOf(StartsWith("HTTP/1.1 200 OK\r\nDate: "), EndsWith(head + "0123456789")));
    EXPECT_THAT(ask("HEAD", "/logo.png"), EndsWith(head));
    // The end is cut back to the last byte, 9, which leaves three bytes. A range that starts at
    // 10, past the end, is ignored and the whole file comes.
    EXPECT_THAT(ask("GET", "/logo.png", {{"Range", "bytes=7-99"}}),
                AllOf(StartsWith("HTTP/1.1 206 "), EndsWith(kOrigin + "Content-Range: bytes 7-9/10\r\n\r\n789")));
    EXPECT_THAT(ask("GET", "/logo.png", {{"Range", "bytes=10-"}}), EndsWith(head + "0123456789"));
    EXPECT_THAT(ask("GET", "/logo.png", {{"If-None-Match", "\"10000.a\""}}),
                AllOf(StartsWith("HTTP/1.1 304 "), EndsWith("\r\n\r\n")));
}

TEST_F(FileReplies, DigestFilesAndDirectoriesAreForbidden) {
    root.write(".kvpasswd", "secret");
    root.write(".kvpasswd.tmp", "secret");
    // .htpasswd does not exist here, yet the answer is 403 and not 404: the name is judged before
    // the file is looked for. The body is 21 + 16 = 37 bytes long.
    for (const char* uri : {"/.kvpasswd", "/.kvpasswd.tmp", "/.htpasswd", "/"}) {
        EXPECT_EQ(ask("GET", uri),
                  "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 37\r\nConnection: close\r\n" +
                      kOrigin + "\r\nError 403: Forbidden\nAccess Forbidden");
    }
    EXPECT_THAT(ask("GET", "/missing"), StartsWith("HTTP/1.1 404 Not Found\r\n"));
}

}  // namespace
}  // namespace kelvaro
