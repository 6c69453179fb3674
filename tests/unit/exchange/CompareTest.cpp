// SccDiff and the visual compare launcher against a scripted server, with a
// compare "tool" that writes its arguments and the left file's content.
#include "tests/unit/exchange/CompareFixture.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(CompareCommand, FollowsTheTemplate) {
    struct Case {
        const char* commandTemplate;
        std::optional<CompareCommand> expected;
    };
    const Case cases[] = {
        {"C:\\Tools\\cmp.exe file1Name file2Name", CompareCommand{"C:\\Tools\\cmp.exe", "\"A\" \"B\""}},
        {"C:\\Tools\\cmp.exe file1Name file2Name /x", CompareCommand{"C:\\Tools\\cmp.exe", "\"A\" \"B\"  /x"}},
        {"C:\\Tools\\cmp.exe file1Name and then file2Name", CompareCommand{"C:\\Tools\\cmp.exe", "\"A\" \"B\""}},
        {"\"C:\\Tools\\cmp.exe\" file1Name file2Name", CompareCommand{"C:\\Tools\\cmp.exe", "\"A\" \"B\""}},
        {"", std::nullopt},
        {"file1Name file2Name", std::nullopt},
        {"C:\\Tools\\cmp.exe file1Name", std::nullopt},
        {"C:\\Tools\\cmp.exe file2Name file1Name", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandTemplate);
        auto command = compareCommand(c.commandTemplate, "A", "B");
        ASSERT_EQ(command.has_value(), c.expected.has_value());
        if (!command) continue;
        EXPECT_EQ(command->toolPath, c.expected->toolPath);
        EXPECT_EQ(command->arguments, c.expected->arguments);
    }
}

// The revision keeps its digits and dots only; the extension is the file
// name's own.
TEST(TempFileSuffix, KeepsTheNameInsideItsFolder) {
    struct Case {
        const char* revision;
        const char* workfileName;
        const char* expected;
    };
    const Case cases[] = {
        {"1.3", "C:\\src\\a.c", ".1.3.c"},
        {"1.3", "C:\\src\\Makefile", ".1.3"},
        {"1.3", "C:\\src.v2\\Makefile", ".1.3"},
        {"1.3", "C:\\src\\.profile", ".1.3"},
        {"1.3", "C:\\src\\a.tar.gz", ".1.3.gz"},
        {"1.2\\..\\..\\x/y:z", "C:\\src\\a.c", ".1.2.....c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision + std::string(" ") + c.workfileName);
        EXPECT_EQ(tempFileSuffix(c.revision, c.workfileName), c.expected);
    }
}

// Quick-diff bits answer from digests alone: nothing fetched, shown or started.
TEST_F(Comparing, AQuickDiffAnswersFromDigests) {
    struct Case {
        LONG options;
        std::string content;
        std::vector<std::uint8_t> archiveDigest;
        SCCRTN expected;
    };
    const Case cases[] = {
        {SCC_DIFF_QD_CONTENTS, "one", digestOf("one"), SCC_OK},
        {SCC_DIFF_QD_CONTENTS, "two", digestOf("one"), SCC_I_FILEDIFFERS},
        {SCC_DIFF_QD_CHECKSUM, "two", digestOf("one"), SCC_I_FILEDIFFERS},
        {SCC_DIFF_QD_TIME, "one", digestOf("one"), SCC_OK},
        {SCC_DIFF_QD_CONTENTS, "one", {}, SCC_I_FILEDIFFERS},  // an archive digest of no bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        write(c.content);
        EXPECT_EQ(diff(c.options, c.archiveDigest), c.expected);
    }
    EXPECT_TRUE(dialogs->messagesShown().empty());
    EXPECT_FALSE(fs::exists(output()));
    EXPECT_TRUE(tempFolderEmpty());
}

TEST_F(Comparing, AnUnchangedWorkfileIsSaidToBeIdentical) {
    write("one");
    EXPECT_EQ(diff(0, digestOf("one")), SCC_OK);
    EXPECT_EQ(dialogs->messagesShown(), std::vector<std::string>{"The files are identical"});
    EXPECT_FALSE(fs::exists(output()));
}

// Whatever the options, a controlled file without workfile is -28; a file
// without archive is 0.
TEST_F(Comparing, AMissingWorkfileIsNoFile) {
    EXPECT_EQ(diff(SCC_DIFF_QD_CONTENTS, digestOf("one")), SCC_E_FILENOTEXIST);
    EXPECT_EQ(diff(0, digestOf("one")), SCC_E_FILENOTEXIST);
    std::ofstream(folder / "c" / "work" / "a" / "b.c") << "x";
    EXPECT_EQ(SccDiff(context, nullptr, "C:\\work\\a\\b.c", 0, nullptr), SCC_OK);
    EXPECT_TRUE(dialogs->messagesShown().empty());
}

// The tip revision goes into a temporary file named after it and the
// workfile's extension; the tool gets it and the workfile, then the extra
// argument, and the file is gone when the tool has ended. The tool's path
// has a blank.
TEST_F(Comparing, AChangedWorkfileIsComparedWithTheTipRevision) {
    write("mine");
    std::vector<std::string> asked;
    EXPECT_EQ(diff(0, digestOf("one"), [&] { answerGet(&asked); }), SCC_I_FILEDIFFERS);
    ASSERT_EQ(asked, std::vector<std::string>{tempName("ZARN1000.tmp.1.2.c")});
    EXPECT_EQ(contentOf(output()),
              "[" + (tempFolder() / "ZARN1000.tmp.1.2.c").string() + "][" + workfile().string() + "][/x]rev 1.2");
    EXPECT_TRUE(dialogs->messagesShown().empty());
    EXPECT_TRUE(tempFolderEmpty());
    EXPECT_EQ(contentOf(workfile()), "mine");
}

// The first revision on the left, the second on the right, both fetched; a
// revision text with separators still names a file in the folder, and a
// name another process holds is passed over.
TEST_F(Comparing, TwoRevisionsAreComparedWithEachOther) {
    write("mine");
    EXPECT_EQ(diff(SCC_DIFF_QD_CONTENTS, digestOf("one")), SCC_I_FILEDIFFERS);
    fs::create_directories(tempFolder());
    std::ofstream(tempFolder() / "ZARN1000.tmp.1.1.c") << "another's";
    std::vector<std::string> asked;
    Caller caller([&] {
        VisualCompareLauncher(app(), app().fetchDirectoryManager("Alpha", "Trunk", ""), "1.1", "..\\..\\1.2",
                              "C:\\work\\a\\a.c")
            .launch();
    });
    answerGet(&asked);
    answerGet(&asked);
    ASSERT_TRUE(caller.finishesWithin(10000));
    EXPECT_EQ(asked, (std::vector<std::string>{tempName("ZARN1001.tmp.1.1.c"), tempName("ZARN1002.tmp.....1.2.c")}));
    EXPECT_EQ(contentOf(output()), "[" + (tempFolder() / "ZARN1001.tmp.1.1.c").string() + "][" +
                                       (tempFolder() / "ZARN1002.tmp.....1.2.c").string() + "][/x]rev 1.1");
    EXPECT_EQ(contentOf(tempFolder() / "ZARN1000.tmp.1.1.c"), "another's");
    EXPECT_EQ(fs::status(tempFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// An empty template, or one without both placeholders, starts nothing and
// says nothing; the revision is fetched and removed all the same.
TEST_F(Comparing, WithoutATemplateNothingIsStarted) {
    write("mine");
    for (const char* commandTemplate : {"", "cmp file1Name"}) {
        SCOPED_TRACE(commandTemplate);
        setTemplate(commandTemplate);
        std::vector<std::string> asked;
        EXPECT_EQ(diff(0, digestOf("one"), [&] { answerGet(&asked); }), SCC_I_FILEDIFFERS);
        EXPECT_EQ(asked.size(), 1u);
    }
    EXPECT_FALSE(fs::exists(output()));
    EXPECT_TRUE(dialogs->messagesShown().empty());
    EXPECT_TRUE(tempFolderEmpty());
}

TEST_F(Comparing, AToolThatCannotBeStartedIsNamed) {
    write("mine");
    fs::create_directories(folder / "plain");
    std::ofstream(folder / "plain" / "cmp") << "not a program";  // no execute permission
    struct Case {
        std::string toolPath;
        std::string message;
    };
    const Case cases[] = {
        {(folder / "missing" / "cmp").string(),
         "The visual compare utility: '" + (folder / "missing" / "cmp").string() + "' cannot be found."},
        {(folder / "plain" / "cmp").string(), "Failed to launch visual compare utility: '" +
                                                  (folder / "plain" / "cmp").string() +
                                                  "'.  errno value of: " + std::to_string(EACCES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolPath);
        setTemplate(c.toolPath + " file1Name file2Name");
        EXPECT_EQ(diff(0, digestOf("one"), [&] { answerGet(); }), SCC_I_FILEDIFFERS);
        ASSERT_FALSE(dialogs->messagesShown().empty());
        EXPECT_EQ(dialogs->messagesShown().back(), c.message);
        EXPECT_EQ(count(c.message), 1);
    }
    EXPECT_EQ(dialogs->messagesShown().size(), 2u);
    EXPECT_TRUE(tempFolderEmpty());
}

// A temporary folder that cannot be made: one message and one log line,
// nothing fetched or started, and the diff's answer stands.
TEST_F(Comparing, AnUncreatableTemporaryFolderIsOneMessage) {
    write("mine");
    std::ofstream(sharedTempFolder()) << "a file where the folder belongs";
    EXPECT_EQ(diff(0, digestOf("one")), SCC_I_FILEDIFFERS);
    ASSERT_EQ(dialogs->messagesShown().size(), 1u);
    EXPECT_EQ(dialogs->messagesShown()[0].rfind("The visual compare of 'C:\\work\\a\\a.c' failed: ", 0), 0u);
    EXPECT_EQ(count(dialogs->messagesShown()[0]), 1);
    EXPECT_FALSE(fs::exists(output()));
}

// A refused fetch starts no tool on an empty file: the user is told, and
// the temporary file goes.
TEST_F(Comparing, ARefusedFetchIsOneMessage) {
    write("mine");
    EXPECT_EQ(diff(0, digestOf("one"), [&] { refuseGet(); }), SCC_I_FILEDIFFERS);
    EXPECT_EQ(dialogs->messagesShown(),
              std::vector<std::string>{
                  "The visual compare of 'C:\\work\\a\\a.c' failed: 'Revision 1.2 could not be fetched: No such revision.'"});
    EXPECT_FALSE(fs::exists(output()));
    EXPECT_TRUE(tempFolderEmpty());
}

// The overwrite dialog's Compare button compares the tip revision with the
// workfile before the answer is given.
TEST_F(Comparing, TheOverwriteDialogComparesTheTipRevision) {
    write("mine");
    EXPECT_EQ(diff(SCC_DIFF_QD_CONTENTS, digestOf("one")), SCC_I_FILEDIFFERS);
    dialogs->overwrite.add({true, false, false});  // Compare, then No Overwrite
    std::vector<std::string> asked;
    SCCRTN result = SCC_E_NONSPECIFICERROR;
    LPCSTR names[] = {"C:\\work\\a\\a.c"};
    Caller caller([&] { result = SccGet(context, nullptr, 1, names, 0, nullptr); });
    answerGet(&asked);
    ASSERT_TRUE(caller.finishesWithin(10000));
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(asked, std::vector<std::string>{tempName("ZARN1000.tmp.1.2.c")});
    EXPECT_EQ(contentOf(output()),
              "[" + (tempFolder() / "ZARN1000.tmp.1.2.c").string() + "][" + workfile().string() + "][/x]rev 1.2");
    EXPECT_EQ(contentOf(workfile()), "mine");
    EXPECT_TRUE(tempFolderEmpty());
}

// A compare's temporary file holds the workfile's revision: its keywords
// name the workfile, as the workfile's own would, not the temporary file.
TEST_F(Comparing, TheRevisionsKeywordsNameTheWorkfile) {
    restartWithKeywords();
    write("mine");
    EXPECT_EQ(diff(0, digestOf("one"),
                   [&] { answerGet(nullptr, "$Filename$ $FilePath$ $Revision$", expandKeywords); }, expandKeywords),
              SCC_I_FILEDIFFERS);
    EXPECT_EQ(contentOf(output()), "[" + (tempFolder() / "ZARN1000.tmp.1.2.c").string() + "][" + workfile().string() +
                                       "][/x]$Filename: C:\\work\\a\\a.c $ $FilePath: a.c $ $Revision: 1.2 $");
}

// Digests tell every byte apart: what the ignore bits leave out is looked
// for in the tip revision, fetched once. A quick diff answers from it; a full
// one starts the tool on it when more differs, and otherwise says the files
// are identical. Keywords are compared contracted, as digests see them.
TEST_F(Comparing, IgnoredDifferencesAreLookedForInTheRevision) {
    restartWithKeywords();
    constexpr LONG quick = SCC_DIFF_QD_CONTENTS, noCase = SCC_DIFF_IGNORECASE, noSpace = SCC_DIFF_IGNORESPACE;
    struct Case {
        LONG options;
        std::string workfile;
        std::string revision;
        SCCRTN expected;
        bool fetched;
        std::int32_t attributes = 0;
    };
    const Case cases[] = {
        {quick | noCase, "One\n", "one\n", SCC_OK, true},
        {quick | noCase, "two\n", "one\n", SCC_I_FILEDIFFERS, true},
        {quick | noCase, "\xC4\n", "\xE4\n", SCC_OK, true},  // the code page's letters too
        {quick | noSpace, "a  b\tc \r\n", "a b c\n", SCC_OK, true},
        {quick | noSpace, "a\nb\n", "ab\n", SCC_I_FILEDIFFERS, true},  // a line end counts
        {quick | noSpace, "A b\n", "ab\n", SCC_I_FILEDIFFERS, true},
        {quick | noCase | noSpace, "A b\n", "ab\n", SCC_OK, true},
        {quick | noCase, "one\n", "one\n", SCC_OK, false},  // the digests agree
        {quick | noCase, "$Revision: 1.1 $ A\n", "$Revision$ a\n", SCC_OK, true, expandKeywords},
        {quick, "One\n", "one\n", SCC_I_FILEDIFFERS, false},
        {noCase, "One\n", "one\n", SCC_OK, true},
        {noCase, "Two\n", "one\n", SCC_I_FILEDIFFERS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workfile + " " + std::to_string(c.options));
        write(c.workfile);
        fs::remove(output());
        std::size_t shown = dialogs->messagesShown().size();
        bool full = !(c.options & SCC_DIFF_QUICK_DIFF);
        std::vector<std::string> asked;
        EXPECT_EQ(diff(c.options, digestOf(c.revision),
                       [&] {
                           if (c.fetched) answerGet(&asked, c.revision, c.attributes);
                       },
                       c.attributes),
                  c.expected);
        bool toolRan = full && c.expected == SCC_I_FILEDIFFERS;
        EXPECT_EQ(fs::exists(output()), toolRan);
        if (toolRan) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(contentOf(output()), "[" + *platform::files::nativePath(asked[0]) + "][" + workfile().string() +
                                               "][/x]" + c.revision);
        }
        std::vector<std::string> messages(dialogs->messagesShown().begin() + shown, dialogs->messagesShown().end());
        EXPECT_EQ(messages, full && c.expected == SCC_OK ? std::vector<std::string>{"The files are identical"}
                                                          : std::vector<std::string>{});
        EXPECT_TRUE(tempFolderEmpty());
    }
}

// A revision that cannot be fetched leaves the difference standing: a quick
// diff says nothing, a full one tells the user.
TEST_F(Comparing, AnIgnoringDiffWhoseRevisionIsRefusedDiffers) {
    write("One\n");
    auto refuse = [&] { refuseGet(); };
    EXPECT_EQ(diff(SCC_DIFF_QD_CONTENTS | SCC_DIFF_IGNORECASE, digestOf("one\n"), refuse), SCC_I_FILEDIFFERS);
    EXPECT_TRUE(dialogs->messagesShown().empty());
    EXPECT_EQ(diff(SCC_DIFF_IGNORECASE, digestOf("one\n"), refuse), SCC_I_FILEDIFFERS);
    const std::string failure =
        "The visual compare of 'C:\\work\\a\\a.c' failed: 'Revision 1.2 could not be fetched: No such revision.'";
    EXPECT_EQ(dialogs->messagesShown(), std::vector<std::string>{failure});
    EXPECT_EQ(count(failure), 2);
    EXPECT_FALSE(fs::exists(output()));
}
