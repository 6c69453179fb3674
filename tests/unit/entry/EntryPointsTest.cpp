/*
 * Loads a copy of the built provider library from a temporary folder and calls its exported
 * functions by name, as an IDE would. A test calls install() first, which copies the library,
 * writes the marker file for logging if asked, and loads the copy. After that entry() looks up a
 * function, and logged() reads back what the library wrote to its log in the same folder. The
 * tests compare return codes, output arguments and log lines.
 */
#include "platform/files.h"
#include "platform/library.h"
#include "provider/entry/msscci.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A provider installed in a temporary folder and loaded from there.
class InstalledProvider : public ::testing::Test {
protected:
    // The process id and the test's name keep runs at the same time apart. A folder left by an
    // earlier run is deleted first, because copy_file fails when its target exists.
    void install(bool logging) {
        folder = fs::temp_directory_path() / ("zarn-entry-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(ZARN_PROVIDER_LIBRARY, folder / "libZARNEnterpriseSCC.so");
        // The marker has to be there before the library is loaded, so that logging can be on from
        // its start.
        if (logging) std::ofstream(folder / "zarnEnableSCCLogging.zarn").put('x');
        std::string error;
        library = platform::Library::load((folder / "libZARNEnterpriseSCC.so").string(), error);
        ASSERT_TRUE(library) << error;
    }
    // The library goes first because unloading it still writes to the log in this folder. The
    // reset does nothing if the test has already unloaded it.
    void TearDown() override {
        library.reset();
        fs::remove_all(folder);
    }
    template <class Proc>
    Proc entry(const char* name) {
        auto pointer = reinterpret_cast<Proc>(library->symbol(name));
        EXPECT_TRUE(pointer) << name;
        return pointer;
    }
    // The log's messages, without their time stamps.
    std::vector<std::string> logged() const {
        // Binary mode keeps the carriage return that the pattern requires at the end of a line;
        // getline removes just the line feed.
        std::ifstream file(folder / "zarnEnterpriseSCCClient.log", std::ios::binary);
        std::vector<std::string> messages;
        std::regex stamped(R"([A-Z][a-z]{2}, [A-Z][a-z]{2} \d{1,2}, \d{4} \d{1,2}:\d\d:\d\d (.*)\r)");
        for (std::string line; std::getline(file, line);) {
            std::smatch match;
            EXPECT_TRUE(std::regex_match(line, match, stamped)) << line;
            // Group 1 is the text after the time stamp. A line that does not fit the pattern fails
            // the test and adds an empty message.
            messages.push_back(match[1]);
        }
        return messages;
    }

    fs::path folder;
    std::unique_ptr<platform::Library> library;
};

}  // namespace

TEST_F(InstalledProvider, ExportsTheInterfaceVersion) {
    install(false);
    EXPECT_EQ(entry<SccGetVersionProc>("SccGetVersion")(), 0x10002);
    EXPECT_FALSE(fs::exists(folder / "zarnEnterpriseSCCClient.log"));
}

TEST_F(InstalledProvider, InitializeWithoutALoginFailsAfterWritingItsAnswers) {
    install(true);
    // An arbitrary non-null value, so that a write to the context by the failing call would show.
    void* context = reinterpret_cast<void*>(0x1234);
    char name[SCC_NAME_LEN + 1] = "unchanged";
    char label[SCC_AUXLABEL_LEN + 1] = "unchanged";
    // The two lengths start at -1 because 0 is an expected answer and would otherwise look the
    // same as no write.
    LONG caps = 0, checkoutCommentLen = -1, commentLen = -1;
    SCCRTN rc = entry<SccInitializeProc>("SccInitialize")(&context, nullptr, "test", name, &caps, label,
                                                          &checkoutCommentLen, &commentLen);
    EXPECT_EQ(rc, SCC_E_INITIALIZEFAILED);
    EXPECT_EQ(context, reinterpret_cast<void*>(0x1234));
    EXPECT_STREQ(name, "ZARN-Enterprise IDE Client");
    EXPECT_STREQ(label, "ZARN_AuxLabel_Not_Used");
    // Text output among them: failures and progress reach the IDE's callback.
    EXPECT_EQ(static_cast<std::uint32_t>(caps),
              static_cast<std::uint32_t>(SCC_CAP_REMOVE | SCC_CAP_RENAME | SCC_CAP_DIFF | SCC_CAP_HISTORY |
                                         SCC_CAP_PROPERTIES | SCC_CAP_GETCOMMANDOPTIONS | SCC_CAP_QUERYINFO |
                                         SCC_CAP_GETEVENTS | SCC_CAP_GETPROJPATH | SCC_CAP_COMMENTCHECKIN |
                                         SCC_CAP_COMMENTADD | SCC_CAP_TEXTOUT | SCC_CAP_CREATESUBPROJECT |
                                         SCC_CAP_GETPARENTPROJECT | SCC_CAP_DIRECTORYSTATUS | SCC_CAP_IGNORECASE |
                                         SCC_CAP_IGNORESPACE | SCC_CAP_DIFFALWAYS | SCC_CAP_REENTRANT));
    EXPECT_EQ(checkoutCommentLen, 0);
    EXPECT_EQ(commentLen, 65535);
    // The log gives the folder as a Windows path with a closing backslash, so the native path is
    // converted before the comparison.
    std::string directory = platform::files::windowsPath(folder.string()) + "\\";
    EXPECT_EQ(logged(), (std::vector<std::string>{"SccInitialize -- ZARN-Enterprise client version: $Label: 2.1.16 $",
                                                  "Executable directory is: " + directory}));
}

TEST_F(InstalledProvider, TrivialEntryPointsAnswerAndLogTheirNames) {
    install(true);
    // 7 is neither TRUE nor FALSE, which tells a written output from an untouched one: multi must
    // become 0, while sccFiles[0] must stay 7.
    BOOL multi = 7;
    BOOL sccFiles[1] = {7};
    LPCSTR files[1] = {"Z:\\tmp\\a.c"};
    struct Case {
        const char* name;
        SCCRTN result;
        std::function<SCCRTN()> call;
        const char* detail = nullptr;  // a second log line
    } cases[] = {
        {"SccCloseProject", SCC_OK, [&] { return entry<SccCloseProjectProc>("SccCloseProject")(nullptr); }},
        {"SccDirDiff", SCC_E_OPNOTSUPPORTED,
         [&] { return entry<SccDirDiffProc>("SccDirDiff")(nullptr, nullptr, "Z:\\tmp", 0, nullptr); }},
        {"SccGetEvents", SCC_E_OPNOTSUPPORTED,
         [&] { return entry<SccGetEventsProc>("SccGetEvents")(nullptr, nullptr, nullptr, nullptr); }},
        {"SccRunScc", SCC_OK, [&] { return entry<SccRunSccProc>("SccRunScc")(nullptr, nullptr, 1, files); }},
        {"SccBeginBatch", SCC_OK, [&] { return entry<SccBeginBatchProc>("SccBeginBatch")(); }},
        {"SccEndBatch", SCC_OK, [&] { return entry<SccEndBatchProc>("SccEndBatch")(); }},
        {"SccAddFromScc", SCC_OK,
         [&] { return entry<SccAddFromSccProc>("SccAddFromScc")(nullptr, nullptr, nullptr, nullptr); }},
        {"SccIsMultiCheckoutEnabled", SCC_OK,
         [&] { return entry<SccIsMultiCheckoutEnabledProc>("SccIsMultiCheckoutEnabled")(nullptr, &multi); }},
        {"SccWillCreateSccFile", SCC_E_NONSPECIFICERROR,
         [&] { return entry<SccWillCreateSccFileProc>("SccWillCreateSccFile")(nullptr, 1, files, sccFiles); }},
        {"SccSetOption", SCC_E_OPNOTSUPPORTED,
         [&] { return entry<SccSetOptionProc>("SccSetOption")(nullptr, 8, -3); }, "\tOption: 8 dwVal: -3"},
        {"SccUninitialize", SCC_OK, [&] { return entry<SccUninitializeProc>("SccUninitialize")(nullptr); }},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.name;
        // The expected log grows in call order, the function's name first and then its detail line
        // if it has one, so the final comparison also catches extra or reordered messages.
        expected.push_back(c.name);
        if (c.detail) expected.push_back(c.detail);
    }
    EXPECT_EQ(multi, 0);
    EXPECT_EQ(sccFiles[0], 7);  // the output array is not written
    // The library is still loaded here, so its messages must already have reached the file.
    EXPECT_EQ(logged(), expected);
}

TEST_F(InstalledProvider, UnloadingLogsExitInstance) {
    install(true);
    // Unloading by hand lets the log be read before TearDown deletes the folder.
    library.reset();
    EXPECT_EQ(logged(), std::vector<std::string>{"ExitInstance"});
}

TEST_F(InstalledProvider, EveryEntryPointIsExported) {
    install(false);
// The list macro applies this one to its entry points; #name turns the name into the string to
// look up, and the parameters are ignored.
#define SCC_EXPECT_EXPORTED(name, parameters) EXPECT_TRUE(library->symbol(#name)) << #name;
    SCC_ENTRY_POINTS(SCC_EXPECT_EXPORTED)
#undef SCC_EXPECT_EXPORTED
    EXPECT_TRUE(library->symbol("SccGetVersion"));
}
