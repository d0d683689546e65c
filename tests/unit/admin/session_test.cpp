#include "admin/session.h"

#include <gtest/gtest.h>

#include "common/settings.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"
#include "web/passwords.h"

namespace kelvaro {
namespace {

std::string digest(const std::string& user, const std::string& password) {
    return mg_md5({user, ":", settings::admin_realm, ":", password});
}

std::string line(const std::string& user, const std::string& third_field) {
    return user + ':' + settings::admin_realm + ':' + third_field + '\n';
}

class SessionTest : public testing::Test {
protected:
    FakeRunner runner;
    TempDir dir;
    AdminSession session{runner, dir / "digests"};
};

TEST_F(SessionTest, TheUsersFirstRecordDecides) {
    const std::string right = digest("admin", "pw");
    const std::pair<std::string, bool> cases[] = {
        {line("admin", right), true},
        {line("admin", str_toupper(right) + " a remark"), true},
        {"junk\nadmin:elsewhere:0\n" + line("admin", "") + line("admin", right + '\r'), true},
        {line("admin", digest("admin", "old")) + line("admin", right), false},
        {line("admin", right + '0'), false},
        {line("admin", right.substr(0, 31)), false},
        {line("administrator", right), false},
        {"", false},
    };
    for (const auto& [records, accepted] : cases) {
        dir.write("digests", records);
        EXPECT_EQ(session.log_in("admin", "pw").has_value(), accepted) << records;
    }
}

TEST_F(SessionTest, WithoutADigestFileTheFirstLoginSetsTheCredentials) {
    EXPECT_FALSE(session.log_in("eve\nadmin", "pw"));
    EXPECT_FALSE(session.log_in("eve", ""));
    EXPECT_TRUE(session.log_in("anna", "pw"));
    EXPECT_FALSE(session.log_in("eve", "pw"));
    EXPECT_EQ(dir.read("digests"), line("anna", digest("anna", "pw")));

    EXPECT_TRUE(session.set_admin_password("new"));
    EXPECT_EQ(dir.read("digests"), line("admin", digest("admin", "new")));

    EXPECT_FALSE(AdminSession(runner, dir / "missing/digests").log_in("anna", "pw"));
}

TEST_F(SessionTest, RefusesAPasswordThatWouldLockTheAdministratorOut) {
    for (const std::string& password :
         {std::string(), std::string("a\na"), std::string("a\r"), std::string(100, 'a'), std::string(34, '&')}) {
        EXPECT_FALSE(session.set_admin_password(password)) << password;
    }
    EXPECT_TRUE(runner.take_commands().empty());
    EXPECT_EQ(dir.read("digests"), "(missing)");

    EXPECT_TRUE(session.set_admin_password(std::string(99, ' ')));
    EXPECT_TRUE(session.set_admin_password(std::string(33, '&')));
}

}  // namespace
}  // namespace kelvaro
