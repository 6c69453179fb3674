// The store's administration: users, views and locks listed, passwords
// changed, backups made and restored, the store checked, and the claim of a
// serving process on its folder.
#include "server/StoreLock.h"
#include "tests/unit/server/StoreFixture.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace server;

using StoreAdministration = OnEachStore<StoreFixture>;
// Tests a store's administration through its public calls and compares refusals by their exact
// text, where an empty text from refusalOf means that nothing was refused. Tests on
// StoreAdministration run once for each kind of store that eachStore() gives; those on
// SqliteStoreAdministration run once, because they copy, damage or inspect files in the store's
// folder. The fixture supplies the open store, its folder, the users alice and bob, and the
// project P with the view Trunk.
INSTANTIATE_TEST_SUITE_P(, StoreAdministration, eachStore(), storeName);
// Of SQLite's files: its backups, its damage, the folder it is in.
using SqliteStoreAdministration = StoreFixture;

TEST_P(StoreAdministration, ListsUsersViewsAndLocks) {
    store->addProject("Q", {});
    store->addView("P", "Release");
    // Files are created and locked in the order b, a, so the listing, which expects a.txt first,
    // can't pass by returning locks in the order they were made.
    create("b.txt");
    create("a.txt");
    lock("bob", "b.txt");
    lock("alice", "a.txt");
    awaited::createArchive(*store, {"Q", "Trunk", ""}, "bob", {"q.txt", "q", "", 0, {}});
    awaited::lock(*store, {"Q", "Trunk", ""}, "bob", "q.txt", kDefaultRevision, "C:\\q\\q.txt");

    EXPECT_EQ(store->listUsers(), (std::vector<std::string>{"alice", "bob"}));
    // Views keep their order of creation, with Trunk before the later Release. Q was given no view
    // here, yet has Trunk from the start.
    EXPECT_EQ(store->listViews(), (std::map<std::string, std::vector<std::string>>{{"P", {"Trunk", "Release"}},
                                                                                   {"Q", {"Trunk"}}}));
    auto locks = store->listLocks();
    ASSERT_EQ(locks.size(), 3u);
    EXPECT_EQ(locks[0].shortWorkfileName, "a.txt");
    EXPECT_EQ(locks[0].lock.user, "alice");
    EXPECT_EQ(locks[0].directory.appendedPath, "src");
    EXPECT_EQ(locks[1].shortWorkfileName, "b.txt");
    EXPECT_EQ(locks[1].lock.lockedWorkfileName, "C:\\work\\src\\b.txt");
    EXPECT_GT(locks[1].lock.lockedAt, 0);
    EXPECT_EQ(locks[2].directory.project, "Q");
    ASSERT_EQ(store->listLocks("Q").size(), 1u);
    EXPECT_EQ(store->listLocks("Q")[0].shortWorkfileName, "q.txt");
    // An unknown project is refused instead of giving an empty list, which would look like a
    // project without locks.
    EXPECT_EQ(refusalOf([&] { store->listLocks("Nope"); }), "Unknown project 'Nope'.");
}

TEST_P(StoreAdministration, ANewPasswordKeepsTheUsersLocks) {
    create("a.txt");
    lock("alice", "a.txt");
    store->setPassword("alice", hashPasswordDigest(sha1("new-pw"), kFastIterations));
    EXPECT_NO_THROW(store->login("alice", sha1("new-pw")));
    EXPECT_THROW(store->login("alice", sha1("alice-pw")), Refusal);
    EXPECT_NO_THROW(store->login("bob", sha1("bob-pw"))) << "only hers changed";
    ASSERT_EQ(store->listLocks().size(), 1u);
    EXPECT_EQ(store->listLocks()[0].lock.user, "alice");
    EXPECT_EQ(checkIn("alice", "a.txt", "two").summary.defaultRevision, 2) << "her lock still lets her check in";
    // Setting a password never creates a user; a name that doesn't exist is refused.
    EXPECT_EQ(refusalOf([&] { store->setPassword("carol", hashPasswordDigest(sha1("x"), kFastIterations)); }),
              "Unknown user 'carol'.");
}

TEST_P(StoreAdministration, UserNamesAreWhatAnIdeCanHoldAndShow) {
    // An empty reason marks a name that must be accepted. The limit counts bytes, so 31 pass and
    // 32 don't. Among the refused are the no-break space A0 and 81, which code page 1252 leaves
    // undefined. A \x escape takes in every hex digit after it, so a letter from a to f right
    // behind one would need a split literal.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"carol", ""},
        {std::string(31, 'c'), ""},
        {"J\xFCrgen.M\xFCller-2", ""},  // code page 1252 letters
        {std::string(32, 'c'), "The user name '" + std::string(32, 'c') +
                                   "' is longer than 31 bytes, more than an IDE can hold."},
        {"carol smith", "Invalid user name 'carol smith'."},
        {"carol\xA0smith", "Invalid user name 'carol\xA0smith'."},
        {"bell\x07", "Invalid user name 'bell\x07'."},
        {"del\x7F", "Invalid user name 'del\x7F'."},
        {"undefined\x81", "Invalid user name 'undefined\x81'."},
    };
    for (const auto& [name, reason] : cases) {
        EXPECT_EQ(refusalOf([&] { addUser(name, "pw"); }), reason) << name;
        // Logging in must succeed exactly when adding did, which shows that a refused name left no
        // user behind.
        EXPECT_EQ(refusalOf([&] { store->login(name, sha1("pw")); }).empty(), reason.empty()) << name;
    }
}

TEST_F(SqliteStoreAdministration, ARestoredBackupIsTheStoreAsItWas) {
    create("a.txt", "one");
    lock("alice", "a.txt");
    std::filesystem::path backup = dir / "backup";
    // Taken after the lock and before the check-in, so the restored store must hold the text "one"
    // and alice's lock, and nothing of the later revision.
    store->backup(backup);
    checkIn("alice", "a.txt", "after the backup");
    EXPECT_EQ(refusalOf([&] { store->backup(backup); }), "A store already exists in " + backup.string() + ".");

    // SQLite keeps recent changes in a -wal file beside the database; a backup that needed one
    // would be incomplete when only store.db is copied.
    EXPECT_FALSE(std::filesystem::exists(backup / "store.db-wal")) << "a backup is one file";
    EXPECT_TRUE(std::filesystem::exists(Store::settingsFile(backup)));

    std::filesystem::path restored = dir / "restored";
    Store::restore(backup, restored);
    auto again = Store::open(restored);
    EXPECT_EQ(textOf(awaited::getRevision(*again, src, "a.txt", {}).content), "one");
    EXPECT_EQ(awaited::listDirectory(*again, src).at(0).lock->user, "alice");
    EXPECT_EQ(again->listUsers(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_NO_THROW(again->login("alice", sha1("alice-pw")));
    EXPECT_TRUE(again->check().empty());

    EXPECT_EQ(refusalOf([&] { Store::restore(backup, restored); }),
              "A store already exists in " + restored.string() + ".");
    EXPECT_EQ(refusalOf([&] { Store::restore(dir / "nowhere", dir / "other"); }),
              "No store in " + (dir / "nowhere").string() + ".");
    std::filesystem::create_directories(dir / "busy");
    {
        // Holds the folder as a serving process would. Restoring is refused even though the holder
        // is this same process, so the message carries its own pid. The block ends the claim
        // before the folder is checked for leftovers.
        StoreLock serving(dir / "busy");
        EXPECT_EQ(refusalOf([&] { Store::restore(backup, dir / "busy"); }),
                  "The store in " + (dir / "busy").string() + " is in use by process " + std::to_string(getpid()) +
                      ".");
    }
    EXPECT_FALSE(std::filesystem::exists(Store::databaseFile(dir / "busy")));

    std::filesystem::create_directories(dir / "foreign");
    // A valid SQLite database, but without the store's tables. The refusal names the database in
    // the target folder, and that file must be gone afterwards.
    executeSqlIn(Store::databaseFile(dir / "foreign"), "CREATE TABLE t (x)");
    EXPECT_EQ(refusalOf([&] { Store::restore(dir / "foreign", dir / "fromForeign"); }),
              Store::databaseFile(dir / "fromForeign").string() + " is not a store of this server.");
    EXPECT_FALSE(std::filesystem::exists(Store::databaseFile(dir / "fromForeign"))) << "nothing is left behind";
}

TEST_F(SqliteStoreAdministration, CheckFindsWhatIsBroken) {
    create("a.txt", "one", 0u);
    // The second revision matters to the first case below: with number 1 deleted, only 2 is left,
    // and the numbering no longer starts at 1.1.
    checkIn("alice", "a.txt", "two");
    create("b.txt");
    lock("alice", "b.txt");
    EXPECT_TRUE(store->check().empty());
    // Closes the database before its file is copied, so that SQLite has moved pending changes from
    // the -wal file into store.db, the only file the loop copies.
    store.reset();

    const std::vector<std::pair<std::string, std::string>> cases{
        {"DELETE FROM revision WHERE number = 1 AND archive_id = (SELECT id FROM archive WHERE name = 'a.txt')",
         "P Trunk src\\a.txt: its revisions are not 1.1 up to its newest without a gap"},
        {"UPDATE revision SET digest = x'00' WHERE archive_id = (SELECT id FROM archive WHERE name = 'a.txt')",
         "P Trunk src\\a.txt: a revision's digest is not 20 bytes"},
        {"UPDATE archive SET obsolete = 1 WHERE name = 'b.txt'", "P Trunk src\\b.txt: it is obsolete and locked"},
        {"UPDATE archive SET name_key = 'x.txt' WHERE name = 'a.txt'",
         "P Trunk src\\a.txt: its name key is not its folded name"},
        {"UPDATE directory SET path_key = 'SRC'", "folder 'src': its key is not its folded path"},
        {"DELETE FROM user WHERE name = 'alice'", "a row of archive_lock refers to a missing row of user"},
    };
    int number = 0;
    for (const auto& [damage, problem] : cases) {
        // Each damage gets a fresh copy, copy1 to copy6, so that problems don't add up.
        auto copy = dir / ("copy" + std::to_string(++number));
        std::filesystem::create_directories(copy);
        std::filesystem::copy_file(Store::databaseFile(dir.path()), Store::databaseFile(copy));
        executeSqlIn(Store::databaseFile(copy), damage);
        // The whole list is compared, so one damage must give exactly one line. The digest case
        // damages both revisions of a.txt and still expects a single problem. Opening has to
        // succeed on a damaged store.
        EXPECT_EQ(Store::open(copy)->check(), std::vector<std::string>{problem}) << damage;
    }
}

TEST_F(SqliteStoreAdministration, AFolderIsClaimedByOneLivingProcess) {
    auto holderIn = [&] {
        std::ifstream file(StoreLock::lockFile(dir.path()));
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    {
        StoreLock first(dir.path());
        EXPECT_EQ(holderIn(), std::to_string(getpid()) + "\n");
        // The claim excludes a second holder within the same process too, not only other
        // processes.
        EXPECT_EQ(refusalOf([&] { StoreLock second(dir.path()); }),
                  "The store in " + dir.path().string() + " is in use by process " + std::to_string(getpid()) + ".");
    }
    EXPECT_NO_THROW(StoreLock again(dir.path())) << "released with its holder";

    // The file of a process that died holding it claims nothing.
    pid_t child = fork();
    if (child == 0) {
        StoreLock held(dir.path());
        // Ends the child without running destructors, so held never gives up its claim in the
        // normal way, and the child doesn't go on to run the remaining tests.
        _exit(0);
    }
    int status = 0;
    // Waits until the child has ended and been reaped; before that its pid would still exist.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The file still names the dead child, so the next claim succeeds despite a leftover file, not
    // because the file was removed.
    EXPECT_EQ(holderIn(), std::to_string(child) + "\n");
    EXPECT_NO_THROW(StoreLock taken(dir.path()));
}
