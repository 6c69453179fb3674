/*
 * Tests the cache of one folder's archive records and the helpers that read those records. Most
 * tests put records in through updateArchiveInfo or replaceArchiveInfos and look them up under
 * another spelling, because names are matched without regard to letter case. Beside the records
 * the cache keeps root name tables, which map each exact spelling to a server-side name; the tests
 * read them between lockAccess and unlockAccess. The last test sends wire bytes through the
 * message factory into the cache and then destroys every stage, to show that records own their
 * texts.
 */
#include "provider/cache/ArchiveAttributes.h"
#include "provider/cache/DirectoryManagerProxy.h"
#include "provider/config/Log.h"
#include "protocol/MessageFactories.h"
#include "tests/unit/protocol/WireBytes.h"

#include <gtest/gtest.h>

namespace {

// Only the name and the default revision are set, so every other summary field keeps its default.
// The record is shared and const: the cache can replace it but nobody can alter it.
ArchiveRecordPtr record(const std::string& name, const std::string& revision = "1.1") {
    SkinnyLogfileInfo summary;
    summary.shortWorkfileName = name;
    summary.defaultRevisionString = revision;
    return std::make_shared<const ArchiveRecord>(summary);
}

// A log that was never switched on writes nothing.
Log silent("", "");

class Cache : public ::testing::Test {
protected:
    DirectoryManagerProxy cache{"P", "Trunk", "src\\util", silent};
};

}  // namespace

TEST(CacheNames, RegistryKeysServerSideNamesAndRoots) {
    // The registry key keeps the project's letter case and turns backslashes into slashes. An
    // empty folder still leaves its separator, so the key ends in "::".
    EXPECT_EQ(DirectoryManagerProxy::registryKey("P", "Trunk", "src\\util"), "P::Trunk::src/util");
    EXPECT_EQ(DirectoryManagerProxy::registryKey("p", "Trunk", ""), "p::Trunk::");
    // The server-side name is lower-cased as a whole, project included.
    EXPECT_EQ(DirectoryManagerProxy("P", "Trunk", "src\\util", silent).serverSideName("File.C"), "p\\src\\util\\file.c");
    // With an empty folder both separators around it stay, hence the two backslashes between proj
    // and a.txt.
    EXPECT_EQ(DirectoryManagerProxy("Proj", "Trunk", "", silent).serverSideName("A.txt"), "proj\\\\a.txt");
    struct Case {
        const char* name;
        const char* root;
    } roots[] = {{"a.b.c", "a.b"}, {".profile", ""}, {"Makefile", "makefile"}, {"Main.CPP", "main"}};
    // The root ends at the last dot: a.b.c gives a.b, .profile gives an empty root, and a name
    // without a dot is its own root.
    for (const Case& c : roots) EXPECT_EQ(lowerCaseRoot(c.name), c.root) << c.name;
}

TEST_F(Cache, NamesMatchInAnyLetterCaseAndTheRootTableKeepsEverySpelling) {
    cache.updateArchiveInfo(record("Main.CPP", "1.1"));
    ASSERT_TRUE(cache.lookupArchiveInfo("main.cpp"));
    // The second spelling replaces the single record, so the count stays 1 and the revision
    // becomes 1.2, while the root table gains an entry.
    cache.updateArchiveInfo(record("MAIN.cpp", "1.2"));
    EXPECT_EQ(cache.getArchiveCount(), 1u);
    EXPECT_EQ(cache.lookupArchiveInfo("Main.Cpp")->getSummary().defaultRevisionString.get(), "1.2");

    // The lookup hands out a pointer to the table, so the table is compared before the lock is
    // given back.
    cache.lockAccess();
    const auto* table = cache.lookupRootNameTable("MAIN");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(*table, (DirectoryManagerProxy::NameTable{{"MAIN.cpp", "p\\src\\util\\main.cpp"},
                                                       {"Main.CPP", "p\\src\\util\\main.cpp"}}));
    cache.unlockAccess();

    // Removal takes the record and its exact spelling; the table stays.
    cache.removeArchiveInfo(*cache.lookupArchiveInfo("main.cpp"));
    EXPECT_EQ(cache.lookupArchiveInfo("main.cpp"), nullptr);
    cache.lockAccess();
    // The record that was removed carried the spelling MAIN.cpp from the second update, so that
    // entry goes. Main.CPP stays listed although no record is left under it.
    EXPECT_EQ(*cache.lookupRootNameTable("main"), (DirectoryManagerProxy::NameTable{{"Main.CPP", "p\\src\\util\\main.cpp"}}));
    cache.unlockAccess();
}

// Windows folds the letters of the whole ANSI code page: 'Ä' and 'ä' name one file.
TEST_F(Cache, CodePageLettersFoldLikeAscii) {
    // The character after a hex escape must not be a hex digit, or the compiler would take it into
    // the escape; n, N and the dot are none.
    cache.updateArchiveInfo(record("\xC4nderung.c", "1.1"));
    cache.updateArchiveInfo(record("\xE4nderung.C", "1.2"));
    EXPECT_EQ(cache.getArchiveCount(), 1u);
    EXPECT_EQ(cache.lookupArchiveInfo("\xC4NDERUNG.c")->getSummary().defaultRevisionString.get(), "1.2");
    EXPECT_EQ(cache.serverSideName("\xC4.c"), "p\\src\\util\\\xE4.c");
    cache.lockAccess();
    EXPECT_NE(cache.lookupRootNameTable("\xC4NDERUNG"), nullptr);
    cache.unlockAccess();
}

// A listing replaces everything: names that went away leave the root tables too.
TEST_F(Cache, AListingDropsTheNamesOfVanishedFiles) {
    cache.updateArchiveInfo(record("Main.c"));
    cache.updateArchiveInfo(record("Main.h"));
    // Main.c and Main.h share the root main, so its table holds two entries before this call and
    // one after it.
    cache.replaceArchiveInfos({record("Main.h", "1.5")});
    EXPECT_EQ(cache.lookupArchiveInfo("main.c"), nullptr);
    cache.lockAccess();
    EXPECT_EQ(*cache.lookupRootNameTable("main"), (DirectoryManagerProxy::NameTable{{"Main.h", "p\\src\\util\\main.h"}}));
    cache.unlockAccess();
}

// An update puts a new record in place of the old one instead of changing it. The reader's shared
// pointer therefore still shows 1.1 after the replacement by 1.2 and the removal that follows.
TEST_F(Cache, ARecordOutlivesItsReplacementForItsReader) {
    cache.updateArchiveInfo(record("a.c", "1.1"));
    ArchiveRecordPtr held = cache.lookupArchiveInfo("a.c");
    cache.updateArchiveInfo(record("a.c", "1.2"));
    cache.removeArchiveInfo(*cache.lookupArchiveInfo("a.c"));
    EXPECT_EQ(held->getSummary().defaultRevisionString.get(), "1.1");
}

TEST(ArchiveAttributesTest, BitsAndTheInvertedComputeDelta) {
    // 0x0214 has the bits 0x200, 0x10 and 0x04 set. The compute-delta attribute is stored
    // inverted, so it reads false here and is the one attribute that reads true when the word is
    // 0.
    ArchiveAttributes word(0x0214);
    EXPECT_TRUE(word.isExpandKeywords());
    EXPECT_TRUE(word.isProtectWorkfile());
    EXPECT_FALSE(word.isComputeDelta());
    EXPECT_FALSE(word.isCheckLock() || word.isDeleteWork() || word.isBinaryfile());

    ArchiveAttributes none(0);
    EXPECT_TRUE(none.isComputeDelta());
    EXPECT_FALSE(none.isCheckLock() || none.isDeleteWork() || none.isExpandKeywords() || none.isProtectArchive() ||
                 none.isProtectWorkfile() || none.isBinaryfile() || none.isJournalfile() || none.isCompression());

    EXPECT_EQ(ArchiveAttributes::fromHeader(-1).getWord(), 0xffffffffu);  // widened with its sign
    EXPECT_STREQ(ArchiveAttributes::names[ArchiveAttributes::COMPUTEDELTA], "COMPUTEDELTA");
}

TEST(RevisionLookup, MatchesRevisionStringsExactly) {
    LogfileInfo info;
    // The headers are stored as 1.3, 1.2, 1.1, and findRevision returns a position in that order:
    // 0 for 1.3, 2 for 1.1, and -1 when nothing matches. A trailing blank is enough to miss.
    for (std::int16_t minor : {3, 2, 1}) {
        RevisionHeader header;
        RevisionNumberElement element;
        element.majorNumber = 1;
        element.minorNumber = minor;
        header.revisionDescriptor.elements.push_back(element);
        info.revisions.revisionHeaders.push_back(header);
    }
    EXPECT_EQ(findRevision(info, "1.3"), 0);
    EXPECT_EQ(findRevision(info, "1.1"), 2);
    EXPECT_EQ(findRevision(info, "1.4"), -1);
    EXPECT_EQ(findRevision(info, "1.3 "), -1);
}

// A user is a locker by whole name only: jo is not joe.
TEST(Lockers, AUserLocksByWholeName) {
    // Either source is enough to make a user a locker: a name in the lockers text or a key in the
    // revisions table. Commas, semicolons, blanks and parentheses separate names in the text, but
    // a dot belongs to the name, so jo.smith is not jo. An empty user name locks nothing.
    struct Case {
        const char* lockers;
        std::map<std::string, std::string> revisions;
        const char* user;
        bool locks;
    } cases[] = {
        {"joe", {{"joe", "1.2"}}, "jo", false},
        {"joe", {}, "jo", false},
        {"ajo", {}, "jo", false},
        {"jo.smith", {}, "jo", false},
        {"jo", {}, "jo", true},
        {"joe, jo", {}, "jo", true},
        {"ann;jo;bob", {}, "jo", true},
        {"(jo)", {}, "jo", true},
        {"", {{"jo", "1.2"}}, "jo", true},
        {"JO", {}, "jo", false},  // user names compare with their letter case
        {"anybody", {}, "", false},
    };
    for (const Case& c : cases) {
        SkinnyLogfileInfo summary;
        summary.lockedByString = c.lockers;
        summary.lockedRevisions = c.revisions;
        EXPECT_EQ(isLockedBy(summary, c.user), c.locks) << "'" << c.lockers << "' for " << c.user;
    }
}

TEST(ShortNames, OnlyPlainNamesMayBecomeLocalPaths) {
    for (const char* plain : {"main.c", ".profile", "a b.txt", "x..y"}) EXPECT_TRUE(isPlainShortName(plain)) << plain;
    // Refused are names that would lead to another folder, a drive or a stream, control
    // characters, and a dot or blank at the end, which Windows drops so that the name would mean
    // another file. Dots inside a name, as in x..y, do no harm.
    for (const char* refused : {"", ".", "..", "..\\x", "a/b", "a\\b", "c:x", "a.b:stream", "x.", "x ", "a\tb"})
        EXPECT_FALSE(isPlainShortName(refused)) << refused;
}

// A listing's summaries move into the cache's records and the listing goes,
// its bytes with it: each record keeps its own texts, the rarely present ones
// included, and so does a record made from another once that one is gone.
TEST_F(Cache, RecordsKeepTheirTextsWhenTheListingIsGone) {
    const std::string longName = "LedgerEntryReconciliation00042.cpp";  // longer than a summary holds in place
    const std::string lockedName = "C:\\work\\src\\util\\" + longName;
    // Both summaries carry the same fields in the same order. The bytes, the source, the reader
    // and the message each live on the heap so that the test can end them one by one.
    auto bytes = std::make_unique<Bytes>(
        RawBytes()
            .int32(10070)
            .texts({"src\\util", "P", "Trunk"})
            .int32(0)
            .int32(2)
            // Unlocked: the lock's texts and table empty.
            .texts({"Plain.c", ""}).int32(1700000000).texts({"", "1.3", "", ""}).int32(0x14)
            .int32(0)
            .int32(0)
            .int32(0).byte(0).int32(0).int32(0)
            // Locked by ann.
            .texts({longName, "ann"}).int32(1700000001).texts({"D", "1.7", lockedName, "G"}).int32(0x14)
            .int32(0)
            .int32(1).texts({"ann", "1.7"})
            .int32(1).byte(0).int32(0).int32(0));
    auto source = std::make_unique<MemoryByteSource>(*bytes);
    auto reader = std::make_unique<ByteReader>(*source);
    std::unique_ptr<ServerResponseMessage> message = ServerResponseFactory().createResponse(*reader);
    ASSERT_NE(message, nullptr);
    auto& listing = static_cast<ServerResponseRegisterClientListener&>(*message);
    std::vector<ArchiveRecordPtr> records;
    // The summaries are moved out of the message, so whatever texts they refer to must survive the
    // message's end.
    for (SkinnyLogfileInfo& summary : listing.summaries)
        records.push_back(std::make_shared<const ArchiveRecord>(std::move(summary)));
    cache.replaceArchiveInfos(std::move(records));
    // Each object goes before the one it was built from. From here on a record that still pointed
    // into the wire bytes would read freed memory.
    message.reset();
    reader.reset();
    source.reset();
    bytes.reset();

    ArchiveRecordPtr locked = cache.lookupArchiveInfo(longName);
    ASSERT_NE(locked, nullptr);
    // This second record is made from the first one, so it has to carry over the rare texts as
    // well as the revision.
    auto fetched = std::make_shared<const ArchiveRecord>(locked->withFetchedRevision("1.7"));
    ArchiveRecordPtr plain = cache.lookupArchiveInfo("Plain.c");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getSummary().defaultRevisionString.get(), "1.3");
    // Texts that arrived empty read back as empty, and the table without entries is still there to
    // be asked.
    EXPECT_EQ(plain->getSummary().lockedByString.get(), "");
    EXPECT_EQ(plain->getSummary().lockedWorkfileName.get(), "");
    EXPECT_TRUE(plain->getSummary().lockedRevisions.get().empty());
    // Emptying the cache and resetting the local pointer drop the last references to the record
    // that fetched was made from; the checks below then read the copy alone.
    cache.replaceArchiveInfos({});
    locked.reset();
    const SkinnyLogfileInfo& summary = fetched->getSummary();
    EXPECT_EQ(fetched->getShortWorkfileName(), longName);
    EXPECT_EQ(summary.lockedByString.get(), "ann");
    EXPECT_EQ(summary.ignoredTextD.get(), "D");
    EXPECT_EQ(summary.defaultRevisionString.get(), "1.7");
    EXPECT_EQ(summary.lockedWorkfileName.get(), lockedName);
    EXPECT_EQ(summary.ignoredTextG.get(), "G");
    EXPECT_EQ(summary.lockedRevisions.get(), (std::map<std::string, std::string>{{"ann", "1.7"}}));
    EXPECT_TRUE(isLockedBy(summary, "ann"));
}
