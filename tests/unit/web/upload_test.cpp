#include "web/upload.h"

#include <gmock/gmock.h>

#include "support/fake_connection.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

std::string file_part(const std::string& data) {
    return "--edge\r\nContent-Disposition: form-data; name=\"f\"; filename=\"../my image\"\r\nA: b\r\n\r\n" + data +
           "\r\n";
}

const std::string kEnd = "--edge--\r\n";

struct Upload : testing::Test {
    int upload(const std::string& body, std::size_t piece = 1000, const std::string& boundary = "boundary=edge") {
        Request request;
        request.http_headers = {{"Content-Type", "multipart/form-data; " + boundary}};
        FakeConnection connection(body, piece);
        return mg_upload(request, connection, directory.path(), "image");
    }

    TempDir directory;
};

TEST_F(Upload, StoresTheExactBytesHoweverTheyArrive) {
    const std::string data = std::string(20000, '\0') + "\r\n--edg\r\n\r\n--\r";
    for (const std::size_t piece : {1, 7, 8, 9, 1024, 100000}) {
        EXPECT_EQ(upload(file_part(data) + kEnd, piece), 1);
        EXPECT_EQ(directory.read("image"), data);
    }
}

TEST_F(Upload, ALaterFileReplacesALongerOne) {
    EXPECT_EQ(upload(file_part("the first") + file_part("next") + kEnd, 1000, "boundary=\"edge\""), 2);
    EXPECT_EQ(directory.read("image"), "next");
}

TEST_F(Upload, APartThatIsCutShortOrCannotBeStoredIsNotCounted) {
    EXPECT_EQ(upload(file_part(std::string(5000, 'x'))), 0);
    std::remove((directory / "image").c_str());
    ::mkdir((directory / "image").c_str(), 0700);
    EXPECT_EQ(upload(file_part("data") + kEnd), 0);
}

TEST_F(Upload, WithoutAFilePartTheOldFileStays) {
    directory.write("image", "old");
    EXPECT_EQ(upload(file_part("new") + kEnd, 1000, "boundary="), 0);
    EXPECT_EQ(upload("--edge\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n1\r\n" + file_part("new") + kEnd), 0);
    EXPECT_EQ(upload("A: " + std::string(1024, 'b') + "\r\n" + file_part("new") + kEnd), 0);
    EXPECT_EQ(directory.read("image"), "old");
}

}  // namespace
}  // namespace kelvaro
