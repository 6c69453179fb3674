// The compare's temporary files in an installation folder that the machine's
// users share.
#include "provider/workfile/TemporaryFiles.h"

#include "platform/environment.h"
#include "provider/TextException.h"
#include "tests/unit/workfile/WorkfileFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Whoever compares first, the next user compares too, in a folder of his own
// that the first cannot enter, nor take for his: each process that makes
// files counts from 1000 in its user's folder.
TEST(TemporaryFiles, EachUserComparesInAFolderOfHisOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as a second user takes root's right to change the user";
    const passwd* other = ::getpwnam("nobody");
    if (!other) GTEST_SKIP() << "no user 'nobody' to act as the second user";
    WorkfileFolder installation;
    ::chmod(installation.folder.path.c_str(), 0777);  // every user's
    std::string folder = installation.folder.windows();
    std::string user = platform::environment::logonUserName();

    TemporaryFiles first(folder, user, installation.log);
    EXPECT_EQ(first.make(".1.2.c", "C:\\a.c"), folder + "ZARNTempFiles\\" + user + "\\ZARN1000.tmp.1.2.c");

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Nothing of the test's own machinery runs here: the answer is the exit code.
        int code = 1;
        if (::setegid(other->pw_gid) == 0 && ::seteuid(other->pw_uid) == 0) {
            try {
                TemporaryFiles second(folder, platform::environment::logonUserName(), installation.log);
                bool named = second.make(".1.2.c", "C:\\a.c") == folder + "ZARNTempFiles\\nobody\\ZARN1000.tmp.1.2.c";
                std::string firsts = installation.native("ZARNTempFiles\\" + user).string();
                code = !named ? 2 : ::faccessat(AT_FDCWD, firsts.c_str(), X_OK, AT_EACCESS) == 0 ? 3 : 0;
            } catch (...) {
                code = 4;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no second user; 2: a wrong name; "
                                         "3: the first user's folder is open to him; 4: no file made";

    struct stat made {};
    ASSERT_EQ(::stat(installation.native("ZARNTempFiles\\nobody").c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, other->pw_uid);
    EXPECT_EQ(made.st_mode & 07777, 0700u);
    TemporaryFiles intruder(folder, "nobody", installation.log);
    EXPECT_THROW(intruder.make(".1.2.c", "C:\\a.c"), TextException);
    ASSERT_EQ(::stat(installation.native("ZARNTempFiles\\nobody").c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, other->pw_uid);
    EXPECT_EQ(made.st_mode & 07777, 0700u);
}
