/*
 * Checks that a write to the store takes effect completely or not at all, on each kind of store
 * the suite is instantiated for. Faults are injected by database triggers that make an insert fail
 * partway through a transaction, or by killing a writing process. The tests then look at the
 * stored revisions, labels and locks, and at the list of changes the store has reported. The
 * fixture's store and that list are shared by the threads of a test, so the list is examined only
 * after they have been joined.
 */
#include "tests/unit/server/StoreFixture.h"

#include <atomic>
#include <csignal>
#include <map>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace server;

namespace {

// The number makes each revision's text distinct, so a mixed-up or damaged one is noticed. The
// filler gives it some size: revision 7 is 11 + 3000 = 3011 characters long.
std::string contentOfRevision(int number) {
    return "revision " + std::to_string(number) + "\n" + std::string(3000, 'x');
}

}  // namespace

class Durability : public StoreFixture {
protected:
    using StoreFixture::StoreFixture;

    // Makes the store's inserts into `table` fail, as a full disk or a crash
    // between two statements of one transaction would.
    void failInsertsInto(const std::string& table) {
        // The first text is for SQLite, the second for PostgreSQL, where a trigger needs a
        // function to call. RAISE(ABORT) undoes only the failing statement and leaves SQLite's
        // transaction open, so the store itself has to roll back what came before it.
        executeSql("CREATE TRIGGER fail_" + table + " BEFORE INSERT ON " + table +
                       " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;",
                   "CREATE FUNCTION fail() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$BEGIN RAISE EXCEPTION 'injected failure'; END$$; "
                   "CREATE TRIGGER fail_" + table + " BEFORE INSERT ON " + table +
                       " FOR EACH ROW EXECUTE FUNCTION fail();");
    }
    // PostgreSQL names triggers per table and so needs the ON part. Only the trigger is dropped;
    // the function fail() stays behind there, without effect.
    void healInsertsInto(const std::string& table) {
        executeSql("DROP TRIGGER fail_" + table, "DROP TRIGGER fail_" + table + " ON " + table);
    }
};
using ZarnServerDurability = OnEachStore<Durability>;
INSTANTIATE_TEST_SUITE_P(, ZarnServerDurability, eachStore(), storeName);

TEST_P(ZarnServerDurability, CheckInFailingAfterItsRevisionLeavesNothing) {
    create("a.txt", "one");
    lock("alice", "a.txt");
    // Creating and locking the file have been reported already, so later reports are judged
    // against this count.
    auto reported = changes.size();
    // The label is written after the revision, so the failure hits a check-in that is already half
    // done.
    failInsertsInto("label");

    EXPECT_THROW(checkIn("alice", "a.txt", "two", false, "REL"), DatabaseError);

    auto info = awaited::archiveInfo(*store, src, "a.txt");
    EXPECT_EQ(info.revisions().size(), 1u) << "the revision inserted before the failure is gone";
    EXPECT_TRUE(info.labels.empty());
    // ASSERT rather than EXPECT, because the next line reads through the lock.
    ASSERT_TRUE(info.summary.lock) << "the lock the check-in would have released is still held";
    EXPECT_EQ(info.summary.lock->user, "alice");
    EXPECT_EQ(info.summary.defaultRevisionDigest, sha1("one"));
    EXPECT_EQ(changes.size(), reported) << "nothing was reported";
}

// The failure comes once the archive's own row is in, and that row must vanish with it. Creating
// the same file again after healing proves it, as a leftover archive would be in the way.
TEST_P(ZarnServerDurability, CreateFailingAfterItsArchiveLeavesNothing) {
    failInsertsInto("revision");
    EXPECT_THROW(create("a.txt"), DatabaseError);
    EXPECT_TRUE(awaited::listDirectory(*store, src).empty());
    EXPECT_TRUE(changes.empty());

    // Nothing half-made stands in the way once the fault is gone.
    healInsertsInto("revision");
    EXPECT_EQ(create("a.txt").summary.defaultRevision, 1);
}

TEST_P(ZarnServerDurability, KilledWriterLosesNoAcknowledgedCheckIn) {
    create("a.txt", contentOfRevision(1), /*attributes=*/0);
    // Database connections must not cross a fork: the child opens its own.
    store.reset();
    // The child writes a revision's number into the pipe only after its check-in has returned.
    // Each number read here therefore stands for a check-in that must survive the kill.
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(acks[0]);
        try {
            auto writer = Store::open(dir.path());
            for (int number = 2;; ++number) {
                awaited::checkIn(*writer, src, "alice", {"a.txt", "", contentOfRevision(number), "c", false, std::nullopt, 0});
                if (write(acks[1], &number, sizeof number) != sizeof number) _exit(2);
            }
        } catch (...) {
        }
        // Leaves without running the inherited test program any further in the child.
        _exit(1);
    }
    // The parent has to give up its writing end. Otherwise the draining loop below would wait
    // forever, as a pipe reports its end only when no writer is left.
    close(acks[1]);
    int acknowledged = 0;
    // Numbers start at 2 and rise by one, so this stops when revision 30 is acknowledged.
    for (int number; acknowledged < 30 && read(acks[0], &number, sizeof number) == sizeof number;)
        acknowledged = number;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The writer kept going until the signal arrived, so acknowledgements may still be waiting in
    // the pipe.
    for (int number; read(acks[0], &number, sizeof number) == sizeof number;) acknowledged = number;
    close(acks[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own, status " << status;
    ASSERT_GE(acknowledged, 30);

    auto reopened = Store::open(dir.path());
    auto info = awaited::archiveInfo(*reopened, src, "a.txt");
    // The kill may fall between a commit and its acknowledgement. If 41 was the last number read,
    // the store may hold 41 or 42 revisions, but neither fewer nor more.
    EXPECT_GE(info.summary.defaultRevision, acknowledged);
    EXPECT_LE(info.summary.defaultRevision, acknowledged + 1) << "at most the check-in that was not yet acknowledged";
    for (int number = 1; number <= info.summary.defaultRevision; ++number) {
        auto fetched = awaited::getRevision(*reopened, src, "a.txt", {false, "1." + std::to_string(number)});
        EXPECT_EQ(textOf(fetched.content), contentOfRevision(number)) << number;
    }
    EXPECT_EQ(info.summary.defaultRevisionDigest, sha1(contentOfRevision(info.summary.defaultRevision)));
}

// Writers that wait at once are committed together: one that fails midway
// must still leave nothing of itself, and take nothing of the others along.
TEST_P(ZarnServerDurability, AFailingWriteAmongConcurrentOnesLeavesOnlyItselfOut) {
    constexpr int kWriters = 6, kRounds = 15;
    for (int writer = 0; writer < kWriters; ++writer) create("f" + std::to_string(writer) + ".txt");
    create("failing.txt", "kept");
    lock("bob", "failing.txt");
    // Locking and unlocking write no label, so only the check-ins with a label fail.
    failInsertsInto("label");
    changes.clear();

    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer)
        threads.emplace_back([&, name = "f" + std::to_string(writer) + ".txt"] {
            for (int round = 0; round < kRounds; ++round) {
                lock("alice", name);
                awaited::unlock(*store, src, "alice", name);
            }
        });
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) try {
                checkIn("bob", "failing.txt", "lost " + std::to_string(round), false, "REL");
            } catch (const DatabaseError&) {
                ++failed;
            }
    });
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(failed, kRounds);
    auto failing = awaited::archiveInfo(*store, src, "failing.txt");
    EXPECT_EQ(failing.revisions().size(), 1u) << "no revision of a failed check-in was kept";
    ASSERT_TRUE(failing.summary.lock);
    EXPECT_EQ(failing.summary.lock->user, "bob");
    // Six writers with 15 rounds of one lock and one unlock each make 180 reports.
    ASSERT_EQ(changes.size(), std::size_t{2 * kWriters * kRounds}) << "each write reported once, no failed one";
    std::map<std::string, ArchiveChange::Kind> lastKind;
    for (const auto& change : changes) {
        // A file not seen before counts as unlocked, so its first change has to be a lock.
        auto [previous, first] = lastKind.try_emplace(change.summary.shortWorkfileName, ArchiveChange::Kind::Unlocked);
        EXPECT_NE(change.kind, previous->second) << "locks and unlocks of one file alternate, in commit order";
        previous->second = change.kind;
    }
    for (int writer = 0; writer < kWriters; ++writer)
        EXPECT_FALSE(awaited::archiveInfo(*store, src, "f" + std::to_string(writer) + ".txt").summary.lock);
}
