/*
 * Checks that mg_modify_passwords_file creates the digest file, then replaces one user's line in
 * it.
 */
#include "web/passwords.h"

#include <gmock/gmock.h>

#include "support/temp_dir.h"

namespace kelvaro {
namespace {

TEST(Passwords, SetsOneUsersLineAndKeepsTheRest) {
    // The example of RFC 2617.
    const std::string record = "Mufasa:testrealm@host.com:939e7578ed9e3c518a452acee763bce9\n";
    const TempDir directory;
    const auto set = [&](const char* user) {
        return mg_modify_passwords_file(directory / "digests", "testrealm@host.com", user, "Circle Of Life");
    };

    EXPECT_TRUE(set("Mufasa"));
    EXPECT_EQ(directory.read("digests"), record);

    // The same name in another realm is a different entry and stays; its missing line end is
    // added.
    directory.write("digests", "Mufasa:testrealm@host.com:old\nMufasa:elsewhere:1");
    EXPECT_TRUE(set("Mufasa"));
    // A line end or colon in the name would add a line or shift the fields, so the file stays
    // unchanged.
    EXPECT_FALSE(set("a\nroot"));
    EXPECT_FALSE(set("a:b"));
    EXPECT_EQ(directory.read("digests"), record + "Mufasa:elsewhere:1\n");
}

}  // namespace
}  // namespace kelvaro
