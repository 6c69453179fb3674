#include "tests/unit/server/StoreFixture.h"

#include <csignal>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace server;

namespace {

// Makes the store's next insert into `table` fail, as a full disk or a
// crash between two statements of one transaction would.
void failInsertsInto(const std::filesystem::path& folder, const std::string& table) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Store::databaseFile(folder).c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TRIGGER fail_" + table + " BEFORE INSERT ON " + table +
                      " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

std::string contentOfRevision(int number) {
    return "revision " + std::to_string(number) + "\n" + std::string(3000, 'x');
}

}  // namespace

using ZarnServerDurability = StoreFixture;

TEST_F(ZarnServerDurability, CheckInFailingAfterItsRevisionLeavesNothing) {
    create("a.txt", "one");
    lock("alice", "a.txt");
    auto reported = changes.size();
    failInsertsInto(dir.path(), "label");

    EXPECT_THROW(checkIn("alice", "a.txt", "two", false, "REL"), DatabaseError);

    auto info = store->archiveInfo(src, "a.txt");
    EXPECT_EQ(info.revisions.size(), 1u) << "the revision inserted before the failure is gone";
    EXPECT_TRUE(info.labels.empty());
    ASSERT_TRUE(info.summary.lock) << "the lock the check-in would have released is still held";
    EXPECT_EQ(info.summary.lock->user, "alice");
    EXPECT_EQ(info.summary.defaultRevisionDigest, sha1("one"));
    EXPECT_EQ(changes.size(), reported) << "nothing was reported";
}

TEST_F(ZarnServerDurability, CreateFailingAfterItsArchiveLeavesNothing) {
    failInsertsInto(dir.path(), "revision");
    EXPECT_THROW(create("a.txt"), DatabaseError);
    EXPECT_TRUE(store->listDirectory(src).empty());
    EXPECT_TRUE(changes.empty());

    // Nothing half-made stands in the way once the fault is gone.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Store::databaseFile(dir.path()).c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "DROP TRIGGER fail_revision", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(create("a.txt").summary.defaultRevision, 1);
}

TEST_F(ZarnServerDurability, KilledWriterLosesNoAcknowledgedCheckIn) {
    create("a.txt", contentOfRevision(1), /*attributes=*/0);
    // SQLite connections must not cross a fork: the child opens its own.
    store.reset();
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(acks[0]);
        try {
            Store writer(dir.path());
            for (int number = 2;; ++number) {
                writer.checkIn(src, "alice", {"a.txt", "", contentOfRevision(number), "c", false, std::nullopt, 0});
                if (write(acks[1], &number, sizeof number) != sizeof number) _exit(2);
            }
        } catch (...) {
        }
        _exit(1);
    }
    close(acks[1]);
    int acknowledged = 0;
    for (int number; acknowledged < 30 && read(acks[0], &number, sizeof number) == sizeof number;)
        acknowledged = number;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    for (int number; read(acks[0], &number, sizeof number) == sizeof number;) acknowledged = number;
    close(acks[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own, status " << status;
    ASSERT_GE(acknowledged, 30);

    Store reopened(dir.path());
    auto info = reopened.archiveInfo(src, "a.txt");
    EXPECT_GE(info.summary.defaultRevision, acknowledged);
    EXPECT_LE(info.summary.defaultRevision, acknowledged + 1) << "at most the check-in that was not yet acknowledged";
    for (int number = 1; number <= info.summary.defaultRevision; ++number) {
        auto fetched = reopened.getRevision(src, "a.txt", {false, "1." + std::to_string(number)});
        EXPECT_EQ(fetched.content, contentOfRevision(number)) << number;
    }
    EXPECT_EQ(info.summary.defaultRevisionDigest, sha1(contentOfRevision(info.summary.defaultRevision)));
}
