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
    EXPECT_EQ(diff(0, digestOf("one"),
                   [&] {
                       std::int32_t number = readExchange<ClientRequestGetRevision>(server);
                       server.send(transactionBegin(number));
                       ServerResponseError error;
                       error.errorMessage = "No such revision.";
                       server.send(error);
                       server.send(transactionEnd(number));
                   }),
              SCC_I_FILEDIFFERS);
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
