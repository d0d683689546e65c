/*
 * Pins the exact bytes of two replies, line ends included.
 */
#include "web/replies.h"

#include <gmock/gmock.h>

namespace kelvaro {
namespace {

TEST(Replies, TheClosingLineEndIsNotCounted) {
    EXPECT_EQ(json_comma_reply(""),
              "HTTP/1.0 200 OK \r\nContent-Type: application/json\r\nContent-Length: 0\r\n\r\n\r\n");
}

TEST(Replies, EveryPieceOfAPageGetsItsLineEnd) {
    // The text is split at each \n only, so the \r stays with its piece, and the empty piece after
    // the last \n gets a line end too.
    EXPECT_EQ(file_page_reply("a\nb\r\n"), "HTTP/1.0 200 OK \r\nContent-Type: text/html\r\n\r\na\r\nb\r\r\n\r\n");
}

}  // namespace
}  // namespace kelvaro
