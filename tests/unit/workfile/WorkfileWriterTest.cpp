/*
 * Checks how revisions reach the disk: the folders are made, the content is expanded or kept as
 * stored, the file is written, and its read-only state is set after a fetch or a check-in.
 * Low-level calls report trouble by a TextException, while writeWorkfile returns false and logs a
 * line, so the tests look at exception texts, log lines and the files themselves. WorkfileContent
 * carries the choice between expanded and stored bytes to the writers. The map at the end keeps
 * checked-in bytes until they are taken once.
 */
#include "platform/files.h"
#include "provider/TextException.h"
#include "provider/workfile/CheckInContentsMap.h"
#include "provider/workfile/WorkfileDirectory.h"
#include "provider/workfile/WorkfileWriter.h"
#include "tests/unit/workfile/ArchiveFixture.h"
#include "tests/unit/workfile/WorkfileFolder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::files::isReadOnly;

// Turns the outcome of a call into a string, so that a missing exception shows up as "no failure"
// in an ordinary comparison. Exceptions of other types pass through and fail the test.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const TextException& failure) {
        return failure.text();
    }
    return "no failure";
}

class Writer : public ::testing::Test {
protected:
    // Each test gets its own folder with logging switched on, so log lines and files left by one
    // test cannot satisfy another.
    WorkfileFolder folder;
};

TEST_F(Writer, MissingFoldersAreCreated) {
    // The last part of the path is the file's name, so a, b and c become folders but main.c does
    // not.
    createWorkfileDirectory(folder.path("a\\b\\c\\main.c"));
    EXPECT_TRUE(fs::is_directory(folder.native("a\\b\\c")));
    createWorkfileDirectory(folder.path("a\\b\\c\\other.c"));  // there already
    createWorkfileDirectory("main.c");                         // no folder part
    createWorkfileDirectory("Z:\\main.c");                     // a drive root
    // A plain file where a folder is needed cannot be passed through, which gives a failure that
    // does not depend on the user's rights.
    folder.write("file", "");
    EXPECT_EQ(failureOf([&] { createWorkfileDirectory(folder.path("file\\sub\\main.c")); }),
              "Failed to create directory in ClientSocket::createWorkfileDirectory");
}

// On a network path the folders below the share are made; the server and
// the share are passed over, and a missing share is a failure.
TEST_F(Writer, NetworkPathsGetFoldersBelowTheShareOnly) {
    // Network paths are looked up below this root, so \\host\share\src ends up as host/share/src
    // in the test's folder. The share has to be made beforehand because the call under test does
    // not make it.
    ScopedVariable root("ZARN_UNC_ROOT", folder.folder.path.c_str());
    folder.folder.makeDirectory("host/share");
    createWorkfileDirectory("\\\\host\\share\\src\\util\\main.c");
    EXPECT_TRUE(fs::is_directory(folder.native("host\\share\\src\\util")));
    EXPECT_EQ(failureOf([&] { createWorkfileDirectory("\\\\host\\missing\\src\\main.c"); }),
              "Failed to create directory in ClientSocket::createWorkfileDirectory");
    // The failed call must leave nothing behind: creating the missing share would hide a mistyped
    // path.
    EXPECT_FALSE(fs::exists(folder.native("host\\missing")));
    EXPECT_FALSE(fs::exists(folder.native("other")));
}

TEST_F(Writer, TheBufferGoesOutInOneWrite) {
    Bytes content = bytes("content");
    {
        // The inner block ends the file object's life before the bytes are read back. The empty
        // buffer in the second write must neither fail nor change what is there.
        platform::files::OutputFile file(folder.path("a.c"));
        writeBufferToFile(file, content);
        writeBufferToFile(file, {});
    }
    EXPECT_EQ(folder.read("a.c"), "content");
    // On Linux /dev/full can be opened, but writing to it fails for lack of space. The open is
    // asserted first, so the failure below can come from the write alone.
    platform::files::OutputFile full("Z:\\dev\\full");
    ASSERT_TRUE(full.isOpen());
    EXPECT_EQ(failureOf([&] { writeBufferToFile(full, content); }),
              "File write error in ClientSocket::writeBufferToFile.");
}

TEST_F(Writer, FailuresAreLoggedWithTheLineOfTheirContent) {
    Bytes content = bytes("content");
    // A folder already has the workfile's name, so the file cannot be opened. That logs the path
    // alone, while a failed write adds the exception's text after it.
    folder.folder.makeDirectory("folder.c");
    EXPECT_FALSE(writeWorkfile(folder.path("folder.c"), WorkfileContent::asStored(content), folder.log));
    EXPECT_TRUE(folder.logged("Error writing file to: '" + folder.path("folder.c") + "'"));
    EXPECT_FALSE(writeWorkfile("Z:\\dev\\full", WorkfileContent::asStored(content), folder.log));
    EXPECT_TRUE(folder.logged("Error writing file to: 'Z:\\dev\\full'. File write error in "
                              "ClientSocket::writeBufferToFile."));

    useUtc();
    KeywordExpander expander(usualKeywords());
    LogfileInfo info = receivedArchive(trunkArchive());
    std::string name = folder.path("folder.c");
    ExpansionInput input{content, &info, 0, "main.c", "", "Proj", "", name};
    WorkfileContent expanded = WorkfileContent::expanded(expander, input, folder.log);
    // If the expansion failed, the content would be the stored bytes and the log line would have
    // the other wording, so the check below would mean nothing.
    ASSERT_TRUE(expanded.isExpanded());
    EXPECT_FALSE(writeWorkfile(folder.path("folder.c"), expanded, folder.log));
    EXPECT_TRUE(folder.logged("Error writing keyword expanded file to: '" + folder.path("folder.c") + "'"));
}

// A failed expansion never empties the workfile: the revision goes in as
// stored.
TEST_F(Writer, AFailedExpansionWritesTheRevisionAsStored) {
    useUtc();
    KeywordExpander expander(usualKeywords());
    LogfileInfo info = receivedArchive(trunkArchive());
    Bytes content = bytes("$Revision$\r\n");
    std::string name = folder.path("main.c");
    // The archive has no revision at index 7, so the expansion yields nothing and the content
    // falls back to the stored bytes.
    ExpansionInput input{content, &info, 7, "main.c", "", "Proj", "", name};
    WorkfileContent written = WorkfileContent::expanded(expander, input, folder.log);
    EXPECT_FALSE(written.isExpanded());
    writeFetchedRevision(folder.path("main.c"), written, false, folder.log);
    EXPECT_EQ(folder.read("main.c"), "$Revision$\r\n");
    EXPECT_TRUE(folder.logged("Failed to expand keywords for: '" + folder.path("main.c") +
                              "'; the revision is written as stored."));
    // The same input with a valid index is expanded and replaces the file, which shows that the
    // index alone caused the fallback.
    input.revisionIndex = 0;
    writeFetchedRevision(folder.path("main.c"), WorkfileContent::expanded(expander, input, folder.log), false,
                         folder.log);
    EXPECT_EQ(folder.read("main.c"), "$Revision: 1.4 $\r\n");
}

// An expansion stops at its bound: a log block on every line of a file with
// a long history would grow it by the whole history per line. Up to the
// bound the file is expanded; one line more, and it is written as stored.
TEST_F(Writer, AnExpansionPastItsBoundWritesTheRevisionAsStored) {
    useUtc();
    KeywordExpander expander(usualKeywords());
    ArchiveSpec spec = trunkArchive();
    // Makes each log block more than 20000 bytes long, so that a small number of six-byte "$Log$"
    // lines reaches the bound.
    spec.revisions[0].description = std::string(20000, 'x');  // one line: no blank to wrap at
    LogfileInfo info = receivedArchive(spec);
    const std::string name = folder.path("main.c");
    auto lines = [](std::size_t count) {
        std::string text;
        for (std::size_t line = 0; line < count; ++line) text += "$Log$\n";
        return bytes(text);
    };
    auto input = [&](const Bytes& content) { return ExpansionInput{content, &info, 0, "main.c", "", "Proj", "", name}; };
    const Bytes one = lines(1);
    const std::size_t lineSize = expander.expandKeywords(input(one)).content.value().size();
    // The bound depends on the input's size. If a line's expansion did not outgrow its share of
    // that, the search below might never find a line too many.
    ASSERT_GT(lineSize, one.size() * KeywordExpander::expansionGrowthFactor);  // growth reaches the bound
    // Finds the largest number of lines that still fits. It starts from the bound of an empty
    // input and then goes up one line at a time, because each added line also changes the bound it
    // is measured against.
    std::size_t within = KeywordExpander::expansionBound(0) / lineSize;
    while ((within + 1) * lineSize <= KeywordExpander::expansionBound((within + 1) * one.size())) ++within;

    const Bytes largest = lines(within);
    ExpansionResult expanded = expander.expandKeywords(input(largest));
    ASSERT_TRUE(expanded.content);
    // Every line expands to the same block, so the total is an exact multiple; a smaller size
    // would mean that the expansion was cut short.
    EXPECT_EQ(expanded.content->size(), within * lineSize);

    const Bytes over = lines(within + 1);
    WorkfileContent written = WorkfileContent::expanded(expander, input(over), folder.log);
    EXPECT_FALSE(written.isExpanded());
    writeFetchedRevision(name, written, false, folder.log);
    EXPECT_EQ(folder.read("main.c"), text(over));
    // The number logged is the bound for this input's size, not one fixed limit.
    EXPECT_TRUE(folder.logged("Keywords not expanded for: '" + name + "': the file would grow past " +
                              std::to_string(KeywordExpander::expansionBound(over.size())) +
                              " bytes; the revision is written as stored."));
    // Nor does any file grow past what the wire carries.
    EXPECT_EQ(KeywordExpander::expansionBound(WireLimits::maxByteArrayLength), WireLimits::maxByteArrayLength);
}

// A protected archive's workfile is read-only after each fetch, and the next
// fetch overwrites it all the same; a revision of no bytes empties it.
TEST_F(Writer, FetchedRevisionsAndTheReadOnlyRule) {
    Bytes first = bytes("first"), second = bytes("second");
    std::string name = folder.path("main.c");
    writeFetchedRevision(name, WorkfileContent::asStored(first), true, folder.log);
    EXPECT_EQ(folder.read("main.c"), "first");
    EXPECT_EQ(isReadOnly(name), true);
    writeFetchedRevision(name, WorkfileContent::asStored(second), true, folder.log);
    EXPECT_EQ(folder.read("main.c"), "second");
    EXPECT_EQ(isReadOnly(name), true);
    // Empty content must still open and truncate the file. It is read-only from the fetch before,
    // and without protection it has to end up writable.
    writeFetchedRevision(name, WorkfileContent::asStored({}), false, folder.log);
    EXPECT_TRUE(fs::exists(folder.native("main.c")));
    EXPECT_EQ(folder.read("main.c"), "");
    EXPECT_EQ(isReadOnly(name), false);
    EXPECT_EQ(folder.logText().find("Error"), std::string::npos);
}

TEST_F(Writer, TheWorkfileAfterACheckIn) {
    // The attribute names are bit positions, so each has to be shifted into a mask before they can
    // be combined.
    constexpr std::uint32_t deleteWork = 1u << ArchiveAttributes::DELETEWORK;
    constexpr std::uint32_t expand = 1u << ArchiveAttributes::EXPANDKEYWORDS;
    constexpr std::uint32_t protect = 1u << ArchiveAttributes::PROTECTWORKFILE;
    Bytes rewritten = bytes("$Revision: 1.5 $");
    // The first three values after the name are input, the rest is the expected state. Deleting
    // wins over protecting, and a kept lock wins over both: the user goes on working, so the file
    // stays and is writable, yet its keywords are still rewritten.
    struct Case {
        const char* what;
        std::uint32_t attributes;
        bool rewrite;
        bool lockKept;
        bool exists;
        bool readOnly;
        std::string content;
    } cases[] = {
        {"plain", 0, false, false, true, false, "$Revision: 1.4 $"},
        {"delete", deleteWork, false, false, false, false, ""},
        {"delete and protect", deleteWork | protect, false, false, false, false, ""},
        {"protect", protect, false, false, true, true, "$Revision: 1.4 $"},
        {"keywords rewritten", expand | protect, true, false, true, true, "$Revision: 1.5 $"},
        {"keywords, nothing stored", expand, false, false, true, false, "$Revision: 1.4 $"},
        {"lock kept", deleteWork | protect | expand, true, true, true, false, "$Revision: 1.5 $"},
    };
    for (const Case& c : cases) {
        std::string name = folder.path("main.c");
        // The round before may have left the file read-only, and the old content has to be put
        // back before each case.
        platform::files::setReadOnly(name, false);
        folder.write("main.c", "$Revision: 1.4 $");
        // Cases with keyword expansion start from a read-only file. "keywords, nothing stored"
        // shows that the flag is cleared even when there is nothing to rewrite: it starts
        // read-only and ends writable.
        platform::files::setReadOnly(name, c.attributes & expand);  // a read-only file is made writable first
        WorkfileContent content = WorkfileContent::asStored(rewritten);
        finishCheckIn(name, ArchiveAttributes(c.attributes), c.rewrite ? &content : nullptr, c.lockKept, folder.log);
        EXPECT_EQ(fs::exists(folder.native("main.c")), c.exists) << c.what;
        // A deleted workfile has no flag or content left to compare.
        if (!c.exists) continue;
        EXPECT_EQ(isReadOnly(name), c.readOnly) << c.what;
        EXPECT_EQ(folder.read("main.c"), c.content) << c.what;
    }
}

// The server writes "/" in the appended path of its answers; the check-in
// may have used "\": both find the same entry, in any letter case.
TEST(CheckInContents, TakeFindsWhatPutStored) {
    CheckInContentsMap contents;
    contents.put("Proj", "src\\util", "Main.c", bytes("first"));
    // A second put for the same project, path and name replaces the first; the take below must
    // give "second".
    contents.put("Proj", "src\\util", "Main.c", bytes("second"));
    contents.put("Proj", "", "Main.c", bytes("root"));
    // A take that finds nothing returns no value and leaves the other entries in place.
    EXPECT_EQ(contents.take("Proj", "src/other", "Main.c"), std::nullopt);
    EXPECT_EQ(contents.take("PROJ", "SRC/util", "main.C"), bytes("second"));
    EXPECT_EQ(contents.take("Proj", "src/util", "Main.c"), std::nullopt);  // taken
    // An empty path is a key of its own, so the file in the project's root is still there after
    // the one in src/util was taken.
    EXPECT_EQ(contents.take("Proj", "", "Main.c"), bytes("root"));
}

}  // namespace
