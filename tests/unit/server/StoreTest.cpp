#include "tests/unit/server/StoreFixture.h"

#include <ctime>
#include <functional>
#include <set>
#include <thread>

#include <sqlite3.h>

using namespace server;

namespace {

std::vector<std::string> namesOf(const std::vector<ArchiveSummary>& summaries) {
    std::vector<std::string> names;
    for (const auto& summary : summaries) names.push_back(summary.shortWorkfileName);
    return names;
}

}  // namespace

using ZarnServerStore = OnEachStore<StoreFixture>;
INSTANTIATE_TEST_SUITE_P(, ZarnServerStore, eachStore(), storeName);
// Of SQLite's file and its versions.
using ZarnServerSqliteStore = StoreFixture;

TEST_P(ZarnServerStore, CheckInsGrowTheTrunkAndKeepEveryRevision) {
    auto before = std::time(nullptr);
    auto created = create("a.txt", "one\n");
    EXPECT_EQ(created.summary.defaultRevision, 1);
    EXPECT_EQ(created.owner, "alice");
    EXPECT_EQ(created.moduleDescription, "first");

    lock("alice", "a.txt");
    checkIn("alice", "a.txt", "two\n", /*lockFlag=*/true);
    auto third = checkIn("alice", "a.txt", "three\n");
    lock("bob", "a.txt");
    auto fourth = checkIn("bob", "a.txt", "");
    auto after = std::time(nullptr);

    EXPECT_EQ(third.summary.defaultRevision, 3);
    EXPECT_FALSE(third.summary.lock) << "a check-in without keeping the lock releases it";
    const auto& summary = fourth.summary;
    EXPECT_EQ(summary.defaultRevision, 4);
    EXPECT_EQ(summary.defaultRevisionDigest, sha1("")) << "an empty check-in is a revision too";
    EXPECT_EQ(fourth.modifiers(), (std::vector<std::string>{"alice", "bob"}));

    ASSERT_EQ(fourth.revisions().size(), 4u);
    const std::vector<std::pair<std::string, int>> creators{{"bob", 1}, {"alice", 0}, {"alice", 0}, {"alice", 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& revision = fourth.revisions()[i];
        EXPECT_EQ(revision.number, 4 - static_cast<int>(i)) << "newest first";
        EXPECT_EQ(revision.creator, creators[i].first);
        EXPECT_EQ(revision.creatorIndex, creators[i].second);
        EXPECT_GE(revision.checkInDate, before);
        EXPECT_LE(revision.checkInDate, after);
    }
    EXPECT_EQ(fourth.revisions()[1].description, "change three\n");
    EXPECT_EQ(fourth.revisions()[1].workfileTimestamp, 200);
    EXPECT_EQ(fourth.revisions()[3].description, "first");

    EXPECT_EQ(contentOf("a.txt", {false, "1.1"}), "one\n");
    EXPECT_EQ(contentOf("a.txt", {false, "1.2"}), "two\n");
    EXPECT_EQ(contentOf("a.txt", {false, "1.3"}), "three\n");
    auto newest = awaited::getRevision(*store, src, "a.txt", {});
    EXPECT_EQ(newest.revision, 4);
    EXPECT_EQ(textOf(newest.content), "");
}

TEST_P(ZarnServerStore, KeptLockMovesToTheNewRevisionWithTheWorkfileName) {
    create("a.txt");
    auto locked = lock("alice", "a.txt");
    ASSERT_TRUE(locked.lock);
    EXPECT_EQ(locked.lock->user, "alice");
    EXPECT_EQ(locked.lock->revision, 1);
    EXPECT_EQ(locked.lock->lockedWorkfileName, "C:\\work\\src\\a.txt");

    auto kept = checkIn("alice", "a.txt", "two\n", /*lockFlag=*/true).summary;
    ASSERT_TRUE(kept.lock);
    EXPECT_EQ(kept.lock->user, "alice");
    EXPECT_EQ(kept.lock->revision, 2);
    EXPECT_EQ(kept.defaultRevisionDigest, sha1("two\n"));

    EXPECT_FALSE(awaited::unlock(*store, src, "alice", "a.txt").lock);
}

TEST_P(ZarnServerStore, RevisionTextsAreTrunkNumbersOfExistingRevisions) {
    create("a.txt", "r1");
    lock("alice", "a.txt");
    checkIn("alice", "a.txt", "r2", true);
    checkIn("alice", "a.txt", "r3", true);

    const std::vector<std::pair<std::string, std::string>> found{
        {"1.1", "r1"}, {"1.2", "r2"}, {"1.3", "r3"}, {kDefaultRevision, "r3"}};
    for (const auto& [text, content] : found) EXPECT_EQ(contentOf("a.txt", {false, text}), content) << text;

    for (std::string text : {"1.4", "1.0", "1.01", "2.1", "1.", "1", "", "1.2.1.1", "1.-1", "1.2 ", "default revision"})
        EXPECT_EQ(refusalOf([&] {
                      awaited::getRevision(*store, src, "a.txt", {false, text});
                  }),
                  "Unknown revision '" + text + "' of 'a.txt'.");
    // The same texts choose the revision to lock.
    EXPECT_EQ(lock("alice", "a.txt", "1.2").lock->revision, 2);
    EXPECT_THROW(lock("alice", "a.txt", "1.4"), Refusal);
    EXPECT_EQ(awaited::listDirectory(*store, src)[0].lock->revision, 2);
}

// One trunk: a check-in based on an older revision than the newest would
// silently undo the revisions between.
TEST_P(ZarnServerStore, ACheckInOnALockOfAnOlderRevisionIsRefusedAndLosesNothing) {
    create("a.txt", "r1");
    lock("alice", "a.txt");
    for (int number = 2; number <= 5; ++number) checkIn("alice", "a.txt", "r" + std::to_string(number), true);
    lock("alice", "a.txt", "1.2");

    EXPECT_EQ(refusalOf([&] { checkIn("alice", "a.txt", "r2 edited"); }),
              "'a.txt' is locked by you at revision 1.2, but its newest revision is 1.5: check out the newest "
              "revision, bring your changes into it and check it in again.");
    auto info = awaited::archiveInfo(*store, src, "a.txt");
    EXPECT_EQ(info.summary.defaultRevision, 5);
    EXPECT_EQ(info.summary.lock->revision, 2) << "the lock stays as it was";
    for (int number = 3; number <= 5; ++number)
        EXPECT_EQ(contentOf("a.txt", {false, "1." + std::to_string(number)}), "r" + std::to_string(number));

    lock("alice", "a.txt");
    EXPECT_EQ(checkIn("alice", "a.txt", "r5 edited").summary.defaultRevision, 6) << "locked at the newest";
}

TEST_P(ZarnServerStore, TheTrunkEndsWhereRevisionNumbersStopFittingSixteenBits) {
    create("a.txt", "r1", /*attributeBits=*/0);
    // An archive at its last revision, without 32766 check-ins to get there.
    executeSql("UPDATE revision SET number = 32767");

    EXPECT_EQ(refusalOf([&] { checkIn("alice", "a.txt", "r2"); }), "'a.txt' has reached the last revision, 1.32767.");
    EXPECT_EQ(contentOf("a.txt", {false, "1.32767"}), "r1");
}

TEST_P(ZarnServerStore, LabelsNameRevisionsAndMoveWhenAppliedAgain) {
    create("a.txt", "r1");
    lock("alice", "a.txt");
    checkIn("alice", "a.txt", "r2", true, "REL");
    checkIn("alice", "a.txt", "r3", true, "BETA");
    auto info = checkIn("alice", "a.txt", "r4", false, "REL");

    ASSERT_EQ(info.labels.size(), 2u);
    EXPECT_EQ(info.labels[0].labelString, "REL") << "a moved label keeps its place";
    EXPECT_EQ(info.labels[0].revision, 4);
    EXPECT_EQ(info.labels[1].labelString, "BETA");
    EXPECT_EQ(info.labels[1].revision, 3);

    EXPECT_EQ(contentOf("a.txt", {true, "BETA"}), "r3");
    auto byLabel = awaited::getRevision(*store, src, "a.txt", {true, "REL"});
    EXPECT_EQ(byLabel.revision, 4);
    EXPECT_EQ(textOf(byLabel.content), "r4");
    EXPECT_THROW(contentOf("a.txt", {true, "rel"}), Refusal) << "labels are compared exactly";
}

TEST_P(ZarnServerStore, ArchivesAreNamedByLowerCaseNamePerDirectoryAndView) {
    create("Main.CPP", "main");
    create("a.txt");
    awaited::createArchive(*store, {"P", "Trunk", ""}, "alice", {"a.txt", "root", "", 0, std::nullopt});
    store->addView("P", "Release");

    auto listing = awaited::listDirectory(*store, src);
    EXPECT_EQ(namesOf(listing), (std::vector<std::string>{"a.txt", "Main.CPP"})) << "by lower-case name";
    EXPECT_EQ(listing[1].defaultRevisionDigest, sha1("main"));
    EXPECT_EQ(contentOf("main.cpp", {}), "main") << "found whatever the letter case";
    EXPECT_EQ(textOf(awaited::getRevision(*store, {"P", "Trunk", ""}, "a.txt", {}).content), "root");

    EXPECT_TRUE(awaited::listDirectory(*store, {"P", "Trunk", "src\\empty"}).empty()) << "a directory without archives";
    EXPECT_TRUE(awaited::listDirectory(*store, {"P", "Release", "src"}).empty()) << "each view has its own archives";
    awaited::createArchive(*store, {"P", "Release", "src"}, "bob", {"a.txt", "release", "", 0, std::nullopt});
    EXPECT_EQ(textOf(awaited::getRevision(*store, {"P", "Release", "src"}, "a.txt", {}).content), "release");
    EXPECT_EQ(contentOf("a.txt", {}), "one\n");
}

TEST_P(ZarnServerStore, NewArchivesTakeTheConfiguredAttributesUnlessGiven) {
    using namespace attribute;
    const std::uint32_t text = CHECKLOCK | EXPANDKEYWORDS | PROTECTWORKFILE | COMPUTEDELTA;
    const std::uint32_t binary = CHECKLOCK | BINARYFILE | PROTECTWORKFILE | COMPUTEDELTA;

    EXPECT_EQ(create("a.cpp", "int main();\n").summary.attributeBits, text);
    EXPECT_EQ(create("logo.PNG", "not really an image").summary.attributeBits, binary) << "by extension";
    EXPECT_EQ(create("data.txt", std::string("a\0b", 3)).summary.attributeBits, binary) << "by a NUL byte";
    EXPECT_EQ(create("given.txt", "x", DELETEWORK).summary.attributeBits, DELETEWORK);

    EXPECT_EQ(awaited::archiveInfo(*store, src, "a.cpp").commentPrefix, "// ");
    EXPECT_EQ(awaited::archiveInfo(*store, src, "data.txt").commentPrefix, "");
}

TEST_P(ZarnServerStore, CheckInWithoutLockIsAllowedOnlyWhereLocksAreNotChecked) {
    create("free.txt", "one", 0);
    EXPECT_EQ(checkIn("bob", "free.txt", "two").summary.defaultRevision, 2);
    lock("alice", "free.txt");
    EXPECT_THROW(checkIn("bob", "free.txt", "three"), Refusal) << "another user's lock still counts";
    auto kept = checkIn("alice", "free.txt", "three", true).summary;
    EXPECT_EQ(kept.lock->user, "alice");
}

TEST_P(ZarnServerStore, ObsoleteArchivesStayListedAndCanBeRestored) {
    create("a.txt", "one");
    lock("alice", "a.txt");
    auto obsolete = awaited::setObsolete(*store, src, "alice", "a.txt", true);
    EXPECT_TRUE(obsolete.obsoleteFlag);
    EXPECT_FALSE(obsolete.lock) << "the user's own lock is released";
    ASSERT_EQ(awaited::listDirectory(*store, src).size(), 1u);
    EXPECT_TRUE(awaited::listDirectory(*store, src)[0].obsoleteFlag);
    EXPECT_EQ(contentOf("a.txt", {}), "one") << "its revisions can still be fetched";

    auto reported = changes.size();
    awaited::setObsolete(*store, src, "alice", "a.txt", true);
    EXPECT_EQ(changes.size(), reported) << "marking it again changes nothing";

    EXPECT_FALSE(awaited::setObsolete(*store, src, "bob", "a.txt", false).obsoleteFlag);
    EXPECT_EQ(lock("bob", "a.txt").lock->user, "bob");
}

TEST_P(ZarnServerStore, AddingARemovedFileRevivesItsArchiveWithItsHistory) {
    create("a.txt", "first life", 0u);
    checkIn("alice", "a.txt", "first life, edited", false, "REL1");
    awaited::setObsolete(*store, src, "alice", "a.txt", true);
    changes.clear();

    auto revived = awaited::createArchive(*store, src, "bob", {"A.txt", "second life", "back again", 300, attribute::CHECKLOCK});
    EXPECT_FALSE(revived.summary.obsoleteFlag);
    EXPECT_EQ(revived.summary.defaultRevision, 3) << "a new revision after the old ones";
    EXPECT_EQ(revived.summary.shortWorkfileName, "A.txt") << "the name as added now";
    EXPECT_EQ(revived.summary.attributeBits, attribute::CHECKLOCK) << "the attributes of the new add";
    ASSERT_EQ(revived.revisions().size(), 3u);
    EXPECT_EQ(revived.revisions()[0].creator, "bob");
    EXPECT_EQ(revived.revisions()[0].description, "back again");
    EXPECT_EQ(revived.revisions()[0].workfileTimestamp, 300);
    EXPECT_EQ(revived.summary.defaultRevisionDigest, sha1("second life"));

    EXPECT_EQ(contentOf("a.txt", {}), "second life");
    EXPECT_EQ(contentOf("a.txt", {false, "1.2"}), "first life, edited") << "the first life is kept";
    EXPECT_EQ(contentOf("a.txt", {true, "REL1"}), "first life, edited") << "and its labels";
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, ArchiveChange::Kind::Created) << "told of as a new archive";
    EXPECT_EQ(changes[0].summary.defaultRevision, 3);

    EXPECT_EQ(refusalOf([&] { create("a.txt", "third"); }), "An archive for 'a.txt' already exists.")
        << "an archive that is not removed stays refused";
    EXPECT_EQ(contentOf("a.txt", {}), "second life");
}

TEST_P(ZarnServerStore, RenameKeepsHistoryLabelsAndLock) {
    create("old.txt", "one");
    lock("alice", "old.txt");
    checkIn("alice", "old.txt", "two", true, "REL");

    auto renamed = awaited::rename(*store, src, "alice", "OLD.txt", "New.txt");
    EXPECT_EQ(renamed.shortWorkfileName, "New.txt");
    ASSERT_TRUE(renamed.lock);
    EXPECT_EQ(renamed.lock->lockedWorkfileName, "C:\\work\\src\\New.txt") << "the lock follows the workfile";
    EXPECT_EQ(namesOf(awaited::listDirectory(*store, src)), std::vector<std::string>{"New.txt"});
    EXPECT_EQ(contentOf("new.txt", {true, "REL"}), "two");
    EXPECT_EQ(contentOf("new.txt", {false, "1.1"}), "one");
    EXPECT_THROW(contentOf("old.txt", {}), Refusal);

    EXPECT_EQ(awaited::rename(*store, src, "alice", "New.txt", "NEW.TXT").shortWorkfileName, "NEW.TXT")
        << "a change of letter case only";
}

TEST_P(ZarnServerStore, RefusalsNameTheirReasonAndChangeNothing) {
    create("a.txt");
    lock("alice", "a.txt");
    create("b.txt");
    create("c.txt");
    awaited::setObsolete(*store, src, "alice", "c.txt", true);

    const std::vector<RefusalCase> cases{
        {"lock another user's lock", [&] { lock("bob", "a.txt"); }, "'a.txt' is locked by alice."},
        {"unlock another user's lock", [&] { awaited::unlock(*store, src, "bob", "a.txt"); }, "'a.txt' is locked by alice."},
        {"check in past another user's lock", [&] { checkIn("bob", "a.txt", "x"); }, "'a.txt' is locked by alice."},
        {"make obsolete what another user locked", [&] { awaited::setObsolete(*store, src, "bob", "a.txt", true); },
         "'a.txt' is locked by alice."},
        {"rename what another user locked", [&] { awaited::rename(*store, src, "bob", "a.txt", "z.txt"); },
         "'a.txt' is locked by alice."},
        {"unlock what nobody locked", [&] { awaited::unlock(*store, src, "alice", "b.txt"); }, "'b.txt' is not locked."},
        {"check in without the lock", [&] { checkIn("alice", "b.txt", "x"); },
         "Checking in 'b.txt' needs your lock on it."},
        {"lock an unknown revision", [&] { lock("alice", "b.txt", "1.7"); }, "Unknown revision '1.7' of 'b.txt'."},
        {"get an unknown label",
         [&] {
             contentOf("b.txt", {true, "NOPE"});
         },
         "Unknown label 'NOPE' of 'b.txt'."},
        {"create what exists in another case", [&] { create("B.TXT"); }, "An archive for 'B.TXT' already exists."},
        {"rename onto another archive", [&] { awaited::rename(*store, src, "alice", "b.txt", "A.txt"); },
         "An archive for 'A.txt' already exists."},
        {"lock an obsolete archive", [&] { lock("alice", "c.txt"); }, "'c.txt' is obsolete."},
        {"check in an obsolete archive", [&] { checkIn("alice", "c.txt", "x"); }, "'c.txt' is obsolete."},
        {"an unknown archive", [&] { lock("alice", "x.txt"); }, "No archive for 'x.txt' in this directory."},
        {"an unknown directory",
         [&] {
             awaited::lock(*store, {"P", "Trunk", "doc"}, "alice", "a.txt", kDefaultRevision, "");
         },
         "No archive for 'a.txt' in this directory."},
        {"an unknown project",
         [&] {
             awaited::listDirectory(*store, {"Q", "Trunk", ""});
         },
         "Unknown project 'Q'."},
        {"an unknown view",
         [&] {
             awaited::createArchive(*store, {"P", "Beta", ""}, "alice", {"n.txt", "", "", 0, {}});
         },
         "Unknown view 'Beta' in project 'P'."},
        {"an unknown user", [&] { lock("carol", "b.txt"); }, "Unknown user 'carol'."},
        {"a name with a folder in it", [&] { create("sub\\n.txt"); }, "Invalid file name 'sub\\n.txt'."},
        {"rename to a name with a folder in it", [&] { awaited::rename(*store, src, "alice", "b.txt", "../b.txt"); },
         "Invalid file name '../b.txt'."},
        {"a device name", [&] { create("CON"); }, "Invalid file name 'CON': Windows keeps it for a device."},
        {"a device name with an extension", [&] { create("nul.tar.gz"); },
         "Invalid file name 'nul.tar.gz': Windows keeps it for a device."},
        {"a numbered device name", [&] { awaited::rename(*store, src, "alice", "b.txt", "Com7 .log"); },
         "Invalid file name 'Com7 .log': Windows keeps it for a device."},
        {"a name ending in a dot", [&] { create("b.txt."); },
         "Invalid file name 'b.txt.': Windows drops a dot or a blank at the end."},
        {"a name ending in a blank", [&] { awaited::rename(*store, src, "alice", "b.txt", "c.txt "); },
         "Invalid file name 'c.txt ': Windows drops a dot or a blank at the end."},
        {"an empty label", [&] { checkIn("alice", "a.txt", "x", false, ""); }, "A label must not be empty."},
        {"a file name past its bound", [&] { create(std::string(252, 'n') + ".txt"); },
         "The file name '" + std::string(80, 'n') + "...' is longer than 255 bytes."},
        {"a label past its bound", [&] { checkIn("alice", "a.txt", "x", false, std::string(256, 'L')); },
         "The label '" + std::string(80, 'L') + "...' is longer than 255 bytes."},
        {"a comment past its bound",
         [&] {
             awaited::checkIn(*store, src, "alice", {"a.txt", "", "x", std::string(65536, 'c'), false, {}, 0});
         },
         "The comment '" + std::string(80, 'c') + "...' is longer than 65535 bytes."},
        {"a workfile name past its bound",
         [&] {
             awaited::lock(*store, src, "alice", "b.txt", kDefaultRevision, "C:\\" + std::string(257, 'w'));
         },
         "The workfile name 'C:\\" + std::string(77, 'w') + "...' is longer than 259 bytes."},
        {"a folder past its bound",
         [&] {
             awaited::createArchive(*store, {"P", "Trunk", std::string(260, 'd')}, "alice", {"n.txt", "", "", 0, {}});
         },
         "The folder '" + std::string(80, 'd') + "...' is longer than 259 bytes."},
        {"a rename that makes the locked workfile's name too long",
         [&] {
             awaited::rename(*store, src, "alice", "a.txt", std::string(250, 'r'));
         },
         "The locked workfile's new name 'C:\\work\\src\\" + std::string(68, 'r') + "...' is longer than 259 bytes."},
    };

    auto listing = awaited::listDirectory(*store, src);
    auto reported = changes.size();
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(c.operation), c.reason) << c.what;
        auto now = awaited::listDirectory(*store, src);
        ASSERT_EQ(now.size(), listing.size()) << c.what;
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].shortWorkfileName, listing[i].shortWorkfileName) << c.what;
            EXPECT_EQ(now[i].defaultRevision, listing[i].defaultRevision) << c.what;
            EXPECT_EQ(now[i].lock.has_value(), listing[i].lock.has_value()) << c.what;
            EXPECT_EQ(now[i].obsoleteFlag, listing[i].obsoleteFlag) << c.what;
        }
    }
    EXPECT_EQ(changes.size(), reported) << "a refusal is no change";
}

// The answer is part of the change: one that cannot be built undoes it.
TEST_P(ZarnServerStore, AChangeWhoseAnswerFailsIsUndone) {
    create("a.txt");
    changes.clear();
    EXPECT_THROW(store->lock(src, "alice", "a.txt", kDefaultRevision, "C:\\work\\src\\a.txt",
                             [](const ArchiveSummary&) -> Delivery { throw std::length_error("too long for the wire"); }),
                 std::length_error);
    EXPECT_FALSE(awaited::archiveInfo(*store, src, "a.txt").summary.lock);
    EXPECT_TRUE(changes.empty()) << "nothing was reported";

    // Nor is the undone revision part of the history that later answers tell.
    lock("alice", "a.txt");
    CheckIn undone{"a.txt", "C:\\work\\src\\a.txt", bytesOf("undone"), "undone", false, {}, 0};
    EXPECT_THROW(store->checkIn(src, "alice", std::move(undone),
                                [](const ArchiveInfo&) -> Delivery { throw std::length_error("too long for the wire"); }),
                 std::length_error);
    auto info = checkIn("alice", "a.txt", "two");
    ASSERT_EQ(info.revisions().size(), 2u);
    EXPECT_EQ(info.revisions()[0].description, "change two");
    EXPECT_EQ(awaited::archiveInfo(*store, src, "a.txt").revisions()[0].description, "change two");
}

TEST_P(ZarnServerStore, EveryCommittedChangeIsReportedOnceInCommitOrder) {
    using Kind = ArchiveChange::Kind;
    create("a.txt");
    lock("alice", "a.txt");
    checkIn("alice", "a.txt", "two", true);
    awaited::unlock(*store, src, "alice", "a.txt");
    awaited::getRevision(*store, src, "a.txt", {});
    awaited::listDirectory(*store, src);
    awaited::setObsolete(*store, src, "alice", "a.txt", true);
    awaited::rename(*store, src, "alice", "a.txt", "b.txt");
    EXPECT_THROW(lock("bob", "b.txt"), Refusal) << "obsolete";
    awaited::setObsolete(*store, src, "bob", "b.txt", false);
    lock("bob", "b.txt");
    EXPECT_EQ(store->removeUser("bob"), 1);
    EXPECT_EQ(store->takeOutsideChanges(), std::vector<std::string>{"bob"}) << "for the server to end bob's sessions";
    EXPECT_TRUE(store->takeOutsideChanges().empty()) << "taken once";

    const std::vector<std::pair<Kind, std::string>> expected{
        {Kind::Created, "a.txt"},         {Kind::Locked, "a.txt"},          {Kind::CheckedIn, "a.txt"},
        {Kind::Unlocked, "a.txt"},        {Kind::ObsoleteChanged, "a.txt"}, {Kind::Renamed, "b.txt"},
        {Kind::ObsoleteChanged, "b.txt"}, {Kind::Locked, "b.txt"},          {Kind::Unlocked, "b.txt"},
    };
    ASSERT_EQ(changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].kind, expected[i].first) << i;
        EXPECT_EQ(changes[i].summary.shortWorkfileName, expected[i].second) << i;
        EXPECT_EQ(changes[i].directory.appendedPath, "src") << i;
    }
    EXPECT_EQ(changes[2].summary.defaultRevision, 2) << "the summary after the change";
    EXPECT_EQ(changes[5].oldShortWorkfileName, "a.txt");
    EXPECT_FALSE(changes[8].summary.lock) << "removing a user releases the lock, told when taken";
}

TEST_P(ZarnServerStore, ProjectsKeepTheirPropertiesAndNamesAreChecked) {
    store->addProject("Q", {{"ZARN_A", "1"}, {"B", ""}});
    store->addView("Q", "Release");
    auto projects = store->listProjects();
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].name, "P");
    EXPECT_TRUE(projects[0].properties.empty());
    EXPECT_EQ(projects[1].name, "Q");
    EXPECT_EQ(projects[1].properties, (std::map<std::string, std::string>{{"B", ""}, {"ZARN_A", "1"}}));
    EXPECT_TRUE(awaited::listDirectory(*store, {"Q", "Trunk", ""}).empty()) << "created with the view Trunk";

    auto hash = hashPasswordDigest(sha1("pw"), kFastIterations);
    const std::vector<RefusalCase> cases{
        {"a project twice", [&] { store->addProject("P", {}); }, "Project 'P' already exists."},
        {"a view twice", [&] { store->addView("Q", "Release"); }, "View 'Release' already exists in project 'Q'."},
        {"Trunk again", [&] { store->addView("Q", "Trunk"); }, "View 'Trunk' already exists in project 'Q'."},
        {"a view of no project", [&] { store->addView("R", "V"); }, "Unknown project 'R'."},
        {"a user twice", [&] { store->addUser("alice", hash); }, "User 'alice' already exists."},
        {"a comma in a user name", [&] { store->addUser("a,b", hash); }, "Invalid user name 'a,b'."},
        {"an empty user name", [&] { store->addUser("", hash); }, "Invalid user name ''."},
        {"a control character", [&] { store->addUser("a\tb", hash); }, "Invalid user name 'a\tb'."},
        {"an empty project name", [&] { store->addProject("", {}); }, "Invalid project name ''."},
        {"an empty property name",
         [&] {
             store->addProject("R", {{"", "x"}});
         },
         "Invalid property name ''."},
        {"removing an unknown user", [&] { store->removeUser("carol"); }, "Unknown user 'carol'."},
        {"a user name past its bound", [&] { store->addUser(std::string(32, 'u'), hash); },
         "The user name '" + std::string(32, 'u') + "' is longer than 31 bytes, more than an IDE can hold."},
        {"a property value past its bound",
         [&] {
             store->addProject("R", {{"K", std::string(65536, 'v')}});
         },
         "The value of K '" + std::string(80, 'v') + "...' is longer than 65535 bytes."},
    };
    for (const auto& c : cases) EXPECT_EQ(refusalOf(c.operation), c.reason) << c.what;
    EXPECT_EQ(store->listProjects().size(), 2u);
}

// A store made before the server learnt of other processes' changes and
// before it matched folders and code page 1252 letters ignoring case.
TEST_F(ZarnServerSqliteStore, AStoreOfVersionOneIsBroughtUpToDateWhenOpened) {
    const DirectoryKey mixed{"P", "Trunk", "Src\\\xC4nderungen"};  // Src\Änderungen
    awaited::createArchive(*store, mixed, "alice", {"\xC4rger.txt", "one", "", 0, {}});
    awaited::lock(*store, mixed, "bob", "\xC4rger.txt", kDefaultRevision, "C:\\x");
    store.reset();
    auto asVersionOne = [&](const char* more) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Store::databaseFile(dir.path()).c_str(), &db), SQLITE_OK);
        std::string sql = std::string("DROP INDEX revision_history; DROP TABLE outside_change; "
                                      "DROP INDEX directory_key; ALTER TABLE directory DROP COLUMN path_key; "
                                      "UPDATE archive SET name_key = name; PRAGMA user_version = 1; ") +
                          more;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    asVersionOne("");

    {
        auto opened = Store::open(dir.path());
        const DirectoryKey otherCase{"P", "Trunk", "SRC\\\xE4NDERUNGEN"};  // SRC\äNDERUNGEN
        EXPECT_EQ(textOf(awaited::getRevision(*opened, otherCase, "\xE4RGER.TXT", {}).content), "one");
        EXPECT_EQ(opened->removeUser("bob"), 1);
        EXPECT_EQ(opened->takeOutsideChanges(), std::vector<std::string>{"bob"});
        EXPECT_FALSE(awaited::archiveInfo(*opened, mixed, "\xC4rger.txt").summary.lock);
    }

    // Version 1 kept folders apart that differ only in letter case.
    asVersionOne("INSERT INTO directory (view_id, appended_path) SELECT view_id, 'src\\\xE4nderungen' FROM directory;");
    EXPECT_NE(refusalOf([&] { Store::open(dir.path()); }).find("differ only in letter case"), std::string::npos);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Store::databaseFile(dir.path()).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(version, 0), 1) << "the store stays as it was";
    sqlite3_finalize(version);
    sqlite3_close(db);
}

TEST_P(ZarnServerStore, ConcurrentWritersAreSerialisedAcrossThreadsAndConnections) {
    create("shared.txt", "0", /*attributeBits=*/0);
    auto other = Store::open(dir.path());  // as a second process would, e.g. the command line
    constexpr int kPerThread = 20;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            Store& target = t % 2 ? *other : *store;
            for (int i = 0; i < kPerThread; ++i)
                awaited::checkIn(target, src, t < 2 ? "alice" : "bob",
                               {"shared.txt", "", std::to_string(t) + "/" + std::to_string(i), "", false, {}, 0});
        });
    for (auto& writer : writers) writer.join();

    auto info = awaited::archiveInfo(*store, src, "shared.txt");
    EXPECT_EQ(info.summary.defaultRevision, 1 + 4 * kPerThread);
    std::set<std::string> contents;
    for (const auto& revision : info.revisions())
        contents.insert(contentOf("shared.txt", {false, "1." + std::to_string(revision.number)}));
    EXPECT_EQ(contents.size(), 1u + 4 * kPerThread) << "no check-in overwrote another";

    // This connection's own changes, reported in the order they were committed.
    int last = 1;
    for (const auto& change : changes)
        if (change.kind == ArchiveChange::Kind::CheckedIn) {
            EXPECT_GT(change.summary.defaultRevision, last);
            last = change.summary.defaultRevision;
        }
}
