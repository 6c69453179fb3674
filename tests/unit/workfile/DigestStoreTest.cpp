/*
 * Tests the digest store at two levels: first the bytes of its file and the comparison of digests
 * on their own, then the manager that keeps the store for a folder of real files. A manager
 * answers from an entry while the file's time, size and keyword mode match it, and hashes the file
 * otherwise. Destroying the manager writes the store, so a test calls reset() before it looks at
 * the file, and builds another manager for the next run. Expected files are put together byte by
 * byte here, independent of the encoder. File times are set by hand, mostly to 1000000000, long
 * enough ago for the digest to be saved.
 */
#include "provider/TextException.h"
#include "provider/workfile/CurrentWorkfileDigestManager.h"
#include "provider/workfile/DigestStoreFile.h"
#include "tests/unit/workfile/ArchiveFixture.h"
#include "tests/unit/workfile/WorkfileFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Lowest byte first, whatever the byte order of the machine: the cast keeps the low eight bits of
// each shift, so 1000 (0x3E8) gives E8 03 00 00.
std::string le32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string digestBytes(const Sha1Digest& digest) { return std::string(digest.begin(), digest.end()); }
Sha1Digest sha1Of(const std::string& content) { return sha1Digest(bytes(content)); }

// SHA-1 of "abc" and of no bytes, from the standard's test vectors.
const std::string abcSha1("\xa9\x99\x3e\x36\x47\x06\x81\x6a\xba\x3e\x25\x71\x78\x50\xc2\x6c\x9c\xd0\xd8\x9d", 20);
const std::string emptySha1("\xda\x39\xa3\xee\x5e\x6b\x4b\x0d\x32\x55\xbf\xef\x95\x60\x18\x90\xaf\xd8\x07\x09", 20);

// The caller passes the length prefix of the name, since its form changes with the length. Between
// name and digest lie 13 bytes: time, size, the flag byte and the digest's length.
std::string entryBytes(const std::string& namePrefix, const std::string& name, std::uint32_t time, std::uint32_t size,
                       char flag, const std::string& digest) {
    return namePrefix + name + le32(time) + le32(size) + flag + le32(static_cast<std::uint32_t>(digest.size())) +
           digest;
}

// A length below 255 takes one byte. From 255 on, FF announces a 16-bit length, and FF FF FF a
// 32-bit one. So 65533 (0xFFFD) is written FF FD FF, and 70000 (0x11170) takes the long form
// ending in 70 11 01 00.
TEST(DigestStoreFile, NameLengthPrefixes) {
    struct Case {
        std::size_t length;
        std::string prefix;
    } cases[] = {
        {0, std::string("\x00", 1)},
        {254, "\xFE"},
        {255, std::string("\xFF\xFF\x00", 3)},
        {65533, "\xFF\xFD\xFF"},
        {65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},  // 0xFFFE would be the Unicode tag
        {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
    };
    // Each length goes both ways: the encoder must give exactly these bytes, and the decoder must
    // get the same entry back from them.
    for (const Case& c : cases) {
        DigestStoreEntry entry{std::string(c.length, 'n'), 1000, 3, false, std::vector<std::uint8_t>(20, 7)};
        std::string encoded = encodeDigestStore({entry});
        EXPECT_EQ(encoded, le32(1) + le32(1) + entryBytes(c.prefix, entry.workfileName, 1000, 3, '\0',
                                                          std::string(20, '\x07')))
            << c.length;
        DecodedDigestStore decoded = decodeDigestStore(encoded);
        EXPECT_EQ(decoded.outcome, DecodedDigestStore::Loaded);
        EXPECT_EQ(decoded.entries, std::vector<DigestStoreEntry>{entry}) << c.length;
    }
}

// The reader takes more than the writer produces: two-byte characters, 64-bit lengths, and bytes
// after the last entry. A negative count reads as no entries, while a negative digest length makes
// the file damaged.
TEST(DigestStoreFile, ReadsWhatTheArchiveFormatAllows) {
    std::string digest(20, '\x01');
    // One entry with time 5, size 6, the flag set and a full digest. With the name "\x01x" it has
    // 43 bytes, 23 of them before the digest, so a cut at 30 leaves 7 of the 20 digest bytes.
    auto one = [&](const std::string& nameBytes) {
        return le32(1) + le32(1) + nameBytes + le32(5) + le32(6) + '\x01' + le32(20) + digest;
    };
    // Some literals are split, as in "\x7F" "abc", because a hex escape takes in every hex digit
    // that follows it. The lengths passed to std::string keep the zero bytes, at which a plain
    // literal would end.
    struct Case {
        const char* what;
        std::string bytes;
        DecodedDigestStore::Outcome outcome;
        std::vector<std::string> names;
    } cases[] = {
        {"Unicode tag", one(std::string("\xFF\xFE\xFF\x02\xC4\x00" "b\x00", 8)), DecodedDigestStore::Loaded,
         {"\xC4" "b"}},
        {"64-bit length", one(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x03\0\0\0\0\0\0\0abc", 18)),
         DecodedDigestStore::Loaded, {"abc"}},
        {"trailing bytes", one("\x01x") + "more", DecodedDigestStore::Loaded, {"x"}},
        {"negative count", le32(1) + le32(0xFFFFFFFF) + "\x01x", DecodedDigestStore::Loaded, {}},
        {"version 2", le32(2) + le32(1) + "\x01x", DecodedDigestStore::OtherVersion, {}},
        {"truncated digest", one("\x01x").substr(0, 30), DecodedDigestStore::Damaged, {}},
        {"no count", le32(1), DecodedDigestStore::Damaged, {}},
        {"empty file", "", DecodedDigestStore::Damaged, {}},
        {"name beyond the file", le32(1) + le32(1) + "\xFF\xFF\xFF\xFF\xFF\xFF\x7F" "abc",
         DecodedDigestStore::Damaged, {}},
        {"negative digest length", le32(1) + le32(1) + "\x01x" + le32(5) + le32(6) + '\x01' + le32(0xFFFFFFFF),
         DecodedDigestStore::Damaged, {}},
    };
    for (const Case& c : cases) {
        DecodedDigestStore decoded = decodeDigestStore(c.bytes);
        EXPECT_EQ(decoded.outcome, c.outcome) << c.what;
        // The names are compared for failed outcomes too: a damaged store must not hand out the
        // entries read before the damage.
        std::vector<std::string> names;
        for (const auto& entry : decoded.entries) names.push_back(entry.workfileName);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(DigestComparison, AnEmptyWorkfileHasTheDigestOfEmptyContent) {
    std::vector<std::uint8_t> ofAbc(abcSha1.begin(), abcSha1.end());
    std::vector<std::uint8_t> ofNothing(emptySha1.begin(), emptySha1.end());
    EXPECT_EQ(digestBytes(sha1Of("abc")), abcSha1);
    EXPECT_TRUE(sameContent(sha1Of("abc"), ofAbc));
    EXPECT_FALSE(sameContent(sha1Of("abd"), ofAbc));
    // A missing digest stands for an empty workfile, so it matches the SHA-1 of no bytes and
    // nothing else.
    EXPECT_TRUE(sameContent(std::nullopt, ofNothing));
    EXPECT_FALSE(sameContent(std::nullopt, ofAbc));
    // A recorded digest one byte short matches nothing, even though its 19 bytes agree.
    EXPECT_FALSE(sameContent(sha1Of("abc"), std::vector<std::uint8_t>(ofAbc.begin(), ofAbc.end() - 1)));
    // No recorded digest at all is not the digest of empty content: an empty vector matches not
    // even an empty workfile.
    EXPECT_FALSE(sameContent(std::nullopt, {}));
}

// The managers are locals of the test bodies, so they are destroyed, and write their store, while
// the folder, its log and the expander still exist.
class DigestManager : public ::testing::Test {
protected:
    void SetUp() override { useUtc(); }

    // Each call starts a new run over the same folder. An empty user gives a callback that throws,
    // which shows when the manager asks for the name.
    std::unique_ptr<CurrentWorkfileDigestManager> manager(std::string user = "joe") {
        return std::make_unique<CurrentWorkfileDigestManager>(
            folder.folder.windows(),
            [user] {
                if (user.empty()) throw TextException("Unknown user name!");
                return user;
            },
            expander, folder.log);
    }
    // "joe" is the default user of manager(); the two must agree, as the user's name is part of
    // the file name.
    std::string storeFile() const { return "zarnUserData\\currentWorkfileDigestStore.joe.dat"; }
    std::string backupFile() const { return storeFile() + ".old"; }

    WorkfileFolder folder;
    KeywordExpander expander{usualKeywords()};
};

// One entry written at shutdown, byte for byte.
TEST_F(DigestManager, TheStoreFileLayout) {
    folder.write("a.txt", "abc");
    folder.setModified("a.txt", 1000000000);
    auto digests = manager();
    EXPECT_EQ(digestBytes(*digests->getDigest(folder.path("a.txt"), KeywordMode::None)), abcSha1);
    digests.reset();
    std::string name = folder.path("a.txt");
    // Below 255 the prefix is a single byte, which the expected bytes rely on; a longer folder
    // path stops the test here instead of failing on the layout.
    ASSERT_LT(name.size(), 255u);
    EXPECT_EQ(folder.read(storeFile()), le32(1) + le32(1) +
                                            entryBytes(std::string(1, static_cast<char>(name.size())), name, 1000000000,
                                                       3, '\0', abcSha1));
    EXPECT_TRUE(folder.logged("CurrentWorkfileDigestManager::writeStore"));
    // There was no earlier store to set aside, so no backup appears.
    EXPECT_FALSE(std::filesystem::exists(folder.native(backupFile())));
}

// The revision written into a workfile is kept between runs, in a file of
// its own, and tells an unchanged workfile of that revision from an edited
// one; a damaged file of them is as good as none.
TEST_F(DigestManager, WrittenRevisionsAreKeptBetweenRuns) {
    const std::string name = folder.path("a.txt");
    auto digests = manager();
    // The digest is handed in and no a.txt is created: the revision is recorded without reading
    // the workfile.
    digests->noteWritten(name, "1.5", std::vector<std::uint8_t>(abcSha1.begin(), abcSha1.end()));
    digests.reset();
    ASSERT_LT(name.size(), 255u);
    // Version and count, then for each workfile its name and revision, both with a length prefix,
    // and the digest with a 32-bit length.
    EXPECT_EQ(folder.read("zarnUserData\\workfileOrigins.joe.dat"),
              le32(1) + le32(1) + static_cast<char>(name.size()) + name + "\x03" "1.5" + le32(20) + abcSha1);

    digests = manager();
    // The name is asked for in capitals: letter case does not matter here either. The next two
    // queries fail for one reason each, another content and another name.
    EXPECT_EQ(digests->unchangedRevision(folder.path("A.TXT"), sha1Of("abc")), "1.5");
    EXPECT_EQ(digests->unchangedRevision(name, sha1Of("abd")), std::nullopt);
    EXPECT_EQ(digests->unchangedRevision(folder.path("b.txt"), sha1Of("abc")), std::nullopt);
    digests.reset();

    // The prefix promises five bytes of name and only one follows.
    folder.write("zarnUserData\\workfileOrigins.joe.dat", le32(1) + le32(1) + "\x05" "a");
    EXPECT_EQ(manager()->origin(name), std::nullopt);
}

// A file whose time and size have not changed is not read again: bytes
// changed behind its back keep the recorded digest until the time moves.
TEST_F(DigestManager, AnUnchangedFileIsReadOnce) {
    folder.write("a.txt", "abc");
    folder.setModified("a.txt", 1000000000);
    auto digests = manager();
    std::string name = folder.path("a.txt");
    EXPECT_EQ(digests->getDigest(name, KeywordMode::None), sha1Of("abc"));
    // Three bytes again, so once the time is set back neither time nor size tells of the change.
    folder.write("a.txt", "xyz");
    folder.setModified("a.txt", 1000000000);
    EXPECT_EQ(digests->getDigest(name, KeywordMode::None), sha1Of("abc"));
    folder.setModified("a.txt", 1000000001);
    EXPECT_EQ(digests->getDigest(name, KeywordMode::None), sha1Of("xyz"));
    folder.write("a.txt", "xyzw");
    folder.setModified("a.txt", 1000000001);
    EXPECT_EQ(digests->getDigest(name, KeywordMode::None), sha1Of("xyzw"));  // the size moved
}

// The mode is part of the validation: each switch hashes the file again.
TEST_F(DigestManager, KeywordsAreContractedBeforeHashing) {
    folder.write("k.c", "x $Revision: 1.4 $ $Comment: gone $");
    folder.setModified("k.c", 1000000000);
    auto digests = manager();
    std::string name = folder.path("k.c");
    EXPECT_EQ(digests->getDigest(name, KeywordMode::None), sha1Of("x $Revision: 1.4 $ $Comment: gone $"));
    // The Revision field collapses to its keyword and the Comment field goes entirely, which
    // leaves the blank that stood between them at the end.
    EXPECT_EQ(digests->getDigest(name, KeywordMode::Text), sha1Of("x $Revision$ "));
    // In place: both fields keep their 16 bytes.
    EXPECT_EQ(digests->getDigest(name, KeywordMode::Binary),
              sha1Of("x $Revision:" + std::string(5, ' ') + "$ $Comment:" + std::string(6, ' ') + "$"));
    // Time and size stayed the same throughout, so only the mode can have caused the new hash; the
    // digest of the contracted content must not answer here.
    EXPECT_EQ(digests->getDigest(name, KeywordMode::None), sha1Of("x $Revision: 1.4 $ $Comment: gone $"));
}

TEST_F(DigestManager, NamesDifferingInLetterCaseShareOneEntry) {
    folder.write("Main.c", "abc");
    folder.setModified("Main.c", 1000000000);
    // On a file system that tells letter case apart, the link makes both spellings name one file,
    // with one time and one size.
    std::filesystem::create_hard_link(folder.native("Main.c"), folder.native("MAIN.C"));
    auto digests = manager();
    EXPECT_EQ(digests->getDigest(folder.path("Main.c"), KeywordMode::None), sha1Of("abc"));
    folder.write("Main.c", "xyz");  // through the link: the same file
    folder.setModified("Main.c", 1000000000);
    // The old digest shows that the entry made for Main.c answered; a separate entry would have
    // meant reading "xyz".
    EXPECT_EQ(digests->getDigest(folder.path("MAIN.C"), KeywordMode::None), sha1Of("abc"));
    // Computing directly does not consult the entry: it reads the file though time and size match,
    // and replaces what was recorded.
    EXPECT_EQ(digests->computeAndStoreDigest(folder.path("MAIN.C"), KeywordMode::None), sha1Of("xyz"));
    digests.reset();
    DecodedDigestStore saved = decodeDigestStore(folder.read(storeFile()));
    ASSERT_EQ(saved.entries.size(), 1u);
    EXPECT_EQ(saved.entries[0].workfileName, folder.path("MAIN.C"));  // the case of the last computation
}

TEST_F(DigestManager, EmptyAndMissingFilesHaveNoDigest) {
    folder.write("empty.txt", "");
    auto digests = manager();
    EXPECT_EQ(digests->getDigest(folder.path("empty.txt"), KeywordMode::None), std::nullopt);
    EXPECT_EQ(digests->getDigest(folder.path("missing.txt"), KeywordMode::Text), std::nullopt);
    digests.reset();
    // The queries recorded nothing, yet a store is written, with a count of zero. Only a run
    // without any query leaves the file alone.
    EXPECT_EQ(folder.read(storeFile()), le32(1) + le32(0));
}

TEST_F(DigestManager, FailuresOfTheCall) {
    // Building the manager does not ask for the user's name; the first query does, and passes the
    // exception on.
    auto anonymous = manager("");
    folder.write("a.txt", "abc");
    try {
        anonymous->getDigest(folder.path("a.txt"), KeywordMode::None);
        ADD_FAILURE() << "no exception";
    } catch (const TextException& failure) {
        EXPECT_EQ(failure.text(), "Unknown user name!");
    }
    anonymous.reset();
    EXPECT_FALSE(std::filesystem::exists(folder.native("zarnUserData")));  // never loaded, nothing written

    auto digests = manager();
    folder.folder.makeDirectory("folder.c");  // a size, but no content to read
    try {
        digests->getDigest(folder.path("folder.c"), KeywordMode::None);
        ADD_FAILURE() << "no exception";
    } catch (const TextException& failure) {
        EXPECT_EQ(failure.text(), "File read error in CurrentWorkfileDigestManager::computeAndStoreDigest for file: '" +
                                      folder.path("folder.c") + "'");
    }
}

// A file modified in the second it was hashed in may change again within
// that second without its time or size showing it: such a digest is taken
// again on the next query, and not saved.
TEST_F(DigestManager, ADigestOfTheSameSecondIsNotTrusted) {
    // The 100 seconds keep the file's time ahead of the clock for as long as the test may take.
    std::time_t later = std::time(nullptr) + 100;  // a clock ahead of ours says the same
    folder.write("a.txt", "abc");
    folder.setModified("a.txt", later);
    auto digests = manager();
    std::string name = folder.path("a.txt");
    EXPECT_EQ(digests->getDigest(name, KeywordMode::None), sha1Of("abc"));
    // Same size and same time as before, so an entry that was relied on would still answer with
    // the digest of "abc".
    folder.write("a.txt", "xyz");
    folder.setModified("a.txt", later);
    EXPECT_EQ(digests->getDigest(name, KeywordMode::None), sha1Of("xyz"));
    digests.reset();
    EXPECT_EQ(folder.read(storeFile()), le32(1) + le32(0));
}

// Entries are read at the first query: a stored digest of 20 bytes answers
// for its unchanged file, one of another length counts as no entry.
TEST_F(DigestManager, TheStoreIsLoadedAndEntriesOfOtherLengthsIgnored) {
    folder.write("a.txt", "abc");
    folder.write("b.txt", "abc");
    folder.setModified("a.txt", 1000000000);
    folder.setModified("b.txt", 1000000000);
    // Deliberately not the SHA-1 of "abc": the result tells whether it came from the store or from
    // reading the file.
    std::string recorded(20, '\x05');
    folder.write(storeFile(), le32(1) + le32(2) +
                                  entryBytes(std::string(1, static_cast<char>(folder.path("a.txt").size())),
                                             folder.path("a.txt"), 1000000000, 3, '\0', recorded) +
                                  entryBytes(std::string(1, static_cast<char>(folder.path("b.txt").size())),
                                             folder.path("b.txt"), 1000000000, 3, '\0', recorded.substr(0, 19)));
    auto digests = manager();
    EXPECT_EQ(digestBytes(*digests->getDigest(folder.path("a.txt"), KeywordMode::None)), recorded);
    EXPECT_EQ(digests->getDigest(folder.path("b.txt"), KeywordMode::None), sha1Of("abc"));
    // The entry was stored with flag 0 and the query is for Text. The file is hashed again, and as
    // "abc" holds no keyword, contraction leaves it as it is.
    EXPECT_EQ(digests->getDigest(folder.path("a.txt"), KeywordMode::Text), sha1Of("abc"));  // the flag differs
}

TEST_F(DigestManager, AStoreOfAnotherVersionBecomesTheBackupQuietly) {
    std::string other = le32(2) + le32(1) + "\x01x";
    folder.write(storeFile(), other);
    folder.write("a.txt", "abc");
    folder.setModified("a.txt", 1000000000);
    auto digests = manager();
    digests->getDigest(folder.path("a.txt"), KeywordMode::None);
    digests.reset();
    // The other version's bytes are kept unchanged as the backup, and the new store holds just the
    // entry of this run.
    EXPECT_EQ(folder.read(backupFile()), other);
    EXPECT_EQ(decodeDigestStore(folder.read(storeFile())).entries.size(), 1u);
    EXPECT_EQ(folder.logText().find("Unable to load"), std::string::npos);
}

TEST_F(DigestManager, ADamagedStoreIsLoggedAndRewritten) {
    folder.write("a.txt", "abc");
    folder.setModified("a.txt", 1000000000);
    std::string whole = encodeDigestStore({{folder.path("a.txt"), 1000000000, 3, false,
                                            std::vector<std::uint8_t>(20, 5)}});
    // One byte short, the last digest is cut off, and with it the whole store counts as damaged.
    std::string damaged = whole.substr(0, whole.size() - 1);
    folder.write(storeFile(), damaged);
    // An earlier backup gives way to the damaged store: one backup is kept, the latest.
    folder.write(backupFile(), "older");
    auto digests = manager();
    EXPECT_EQ(digests->getDigest(folder.path("a.txt"), KeywordMode::None), sha1Of("abc"));  // no entry survived
    EXPECT_TRUE(folder.logged(
        "Unable to load current workfile digest store at line 79 in CurrentWorkfileDigestManager::loadStore()"));
    digests.reset();
    EXPECT_EQ(folder.read(backupFile()), damaged);
    DecodedDigestStore rewritten = decodeDigestStore(folder.read(storeFile()));
    ASSERT_EQ(rewritten.entries.size(), 1u);
    EXPECT_EQ(std::string(rewritten.entries[0].digest.begin(), rewritten.entries[0].digest.end()), abcSha1);
    EXPECT_FALSE(std::filesystem::exists(folder.native(storeFile() + ".new")));
}

// Neither text is a valid store. Without a query the manager has nothing to write, so it must not
// move or replace them.
TEST_F(DigestManager, ARunWithoutDigestsTouchesNothing) {
    folder.write(storeFile(), "store");
    folder.write(backupFile(), "backup");
    manager().reset();
    EXPECT_EQ(folder.read(storeFile()), "store");
    EXPECT_EQ(folder.read(backupFile()), "backup");
    EXPECT_EQ(folder.logText().find("writeStore"), std::string::npos);
}

// Shutdown goes on when the store cannot be written: the failure is logged
// and the previous store stays in place.
TEST_F(DigestManager, ShutdownCompletesWhenTheStoreCannotBeWritten) {
    folder.write("a.txt", "abc");
    folder.write(storeFile(), "store");
    // A folder with a file inside cannot be removed as a single file can, so the old store has
    // nowhere to go and must stay where it is.
    folder.write(backupFile() + "\\inside", "");  // a folder in place of the backup
    {
        auto digests = manager();
        digests->getDigest(folder.path("a.txt"), KeywordMode::None);
        // The query before it matters, since without one nothing would be written. The destructor
        // has to keep the failure to itself: by default an exception leaving a destructor ends the
        // program.
        EXPECT_NO_THROW(digests.reset());
    }
    EXPECT_TRUE(folder.logged(folder.path(backupFile()) + " cannot be removed"));
    EXPECT_EQ(folder.read(storeFile()), "store");
    EXPECT_FALSE(std::filesystem::exists(folder.native(storeFile() + ".new")));

    std::filesystem::remove_all(folder.native("zarnUserData"));
    // Now the data folder itself cannot be created, because a plain file has its name. The query
    // still works, as from an empty store.
    folder.write("zarnUserData", "a file in place of the folder");
    auto digests = manager();
    digests->getDigest(folder.path("a.txt"), KeywordMode::None);
    EXPECT_NO_THROW(digests.reset());
    EXPECT_TRUE(folder.logged("Failed to create directory in ClientSocket::createWorkfileDirectory"));
}

// Eight threads make 50 queries each over four files. File and mode change with the round: thread
// 1 in round 3 asks for f0 as Text. The contents hold no keywords, so both modes have the same
// digest, while each change of mode still replaces the entry the other threads are using.
TEST_F(DigestManager, QueriesFromSeveralThreads) {
    std::vector<std::string> contents = {"one", "two", "three", "four"};
    for (std::size_t i = 0; i < contents.size(); ++i) {
        folder.write("f" + std::to_string(i), contents[i]);
        folder.setModified("f" + std::to_string(i), 1000000000);
    }
    auto digests = manager();
    std::vector<std::thread> threads;
    // Counted atomically by the threads and checked once after they have joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                std::size_t i = static_cast<std::size_t>(t + round) % contents.size();
                KeywordMode mode = round % 3 == 0 ? KeywordMode::Text : KeywordMode::None;
                if (digests->getDigest(folder.path("f" + std::to_string(i)), mode) != sha1Of(contents[i])) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    digests.reset();
    // One entry for each file, however often the modes took turns: a new mode replaces the entry
    // and adds none.
    EXPECT_EQ(decodeDigestStore(folder.read(storeFile())).entries.size(), contents.size());
}

}  // namespace
