#include "web/upload.h"

#include <gmock/gmock.h>

#include "common/files.h"
#include "support/fake_connection.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

std::string file_part(const std::string& data) {
    return "--edge\r\nContent-Disposition: form-data; name=\"f\"; filename=\"../my image\"\r\nA: b\r\n\r\n" + data +
           "\r\n";
}

const std::string kEnd = "--edge--\r\n";

struct UploadTest : testing::Test {
    int upload(const std::string& body, std::size_t piece = 1000, const std::string& boundary = "boundary=edge") {
        return upload_at_most(body, 100000, piece, boundary).stored;
    }

    Upload upload_at_most(const std::string& body, std::uint64_t longest, std::size_t piece = 1000,
                          const std::string& boundary = "boundary=edge", bool with_length = false) {
        Request request;
        request.http_headers = {{"Content-Type", "multipart/form-data; " + boundary}};
        if (with_length) request.http_headers.push_back({"Content-Length", std::to_string(body.size())});
        FakeConnection connection(body, piece);
        const Upload upload = mg_upload(request, connection, directory.path(), "image", longest);
        unread = connection.unread.size();
        return upload;
    }

    TempDir directory;
    std::size_t unread = 0;
};

TEST_F(UploadTest, StoresTheExactBytesHoweverTheyArrive) {
    const std::string data = std::string(20000, '\0') + "\r\n--edg\r\n\r\n--\r";
    for (const std::size_t piece : {1, 7, 8, 9, 1024, 100000}) {
        EXPECT_EQ(upload(file_part(data) + kEnd, piece), 1);
        EXPECT_EQ(directory.read("image"), data);
    }
}

TEST_F(UploadTest, ALaterFileReplacesALongerOne) {
    EXPECT_EQ(upload(file_part("the first") + file_part("next") + kEnd, 1000, "boundary=\"edge\""), 2);
    EXPECT_EQ(directory.read("image"), "next");
}

// What was stored before the part that failed was stored under the same name, and is gone as well.
TEST_F(UploadTest, APartThatIsCutShortOrCannotBeStoredIsNotCountedAndLeavesNothing) {
    EXPECT_EQ(upload(file_part("whole") + file_part(std::string(5000, 'x'))), 0);
    EXPECT_FALSE(file_exists(directory / "image"));
    ::mkdir((directory / "image").c_str(), 0700);
    EXPECT_EQ(upload(file_part("data") + kEnd), 0);
}

TEST_F(UploadTest, AFileLongerThanAllowedIsRefusedAndLeavesNothing) {
    const std::string body = file_part(std::string(20000, 'x')) + kEnd;
    struct Case {
        std::uint64_t longest;
        bool with_length;
        Upload expected;
        bool read_on;
    };
    for (const auto& [longest, with_length, expected, read_on] : {
             Case{20000, true, {1, false}, true},
             Case{10000, false, {0, true}, false},
             Case{10000, true, {0, true}, false},
             // Said to be longer than the file and its framing: nothing is read.
             Case{0, true, {0, true}, false},
         }) {
        const Upload upload = upload_at_most(body, longest, 1000, "boundary=edge", with_length);
        EXPECT_EQ(std::pair(upload.stored, upload.too_large), std::pair(expected.stored, expected.too_large))
            << longest;
        EXPECT_EQ(file_exists(directory / "image"), expected.stored > 0) << longest;
        EXPECT_EQ(unread == 0, read_on) << longest;
    }
    const std::string padded = body + std::string(16 * 1024 + 1, '-');
    EXPECT_TRUE(upload_at_most(padded, 20000, 1000, "boundary=edge", true).too_large);
    EXPECT_EQ(unread, padded.size());
}

TEST_F(UploadTest, WithoutAFilePartTheOldFileStays) {
    directory.write("image", "old");
    EXPECT_EQ(upload(file_part("new") + kEnd, 1000, "boundary="), 0);
    EXPECT_EQ(upload("--edge\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n1\r\n" + file_part("new") + kEnd), 0);
    EXPECT_EQ(upload("A: " + std::string(1024, 'b') + "\r\n" + file_part("new") + kEnd), 0);
    EXPECT_EQ(directory.read("image"), "old");
}

}  // namespace
}  // namespace kelvaro
