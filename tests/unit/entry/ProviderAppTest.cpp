/*
 * Runs the provider's core linked into the test program, without loading it as a library. The
 * StartedApp fixture loads the ProviderApp on a temporary folder and unloads it after the test.
 * The two tests outside the fixture control this themselves: one loads and unloads by hand to read
 * the start-up log, the other calls entry points with no application started. The application is
 * shared by the whole process, so a test must not leave it loaded.
 */
#include "provider/entry/ProviderApp.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "provider/TextException.h"
#include "provider/entry/msscci.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

// The core linked into this test, installed in a folder of the test's own:
// tests that run at once never share one temporary folder.
class StartedApp : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("zarn-app-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // The path just tells the application which folder it is installed in; no file of that
        // name is created here.
        ASSERT_TRUE(ProviderApp::load(platform::files::windowsPath((folder / "ZARNEnterpriseSCC.dll").string())));
    }
    // The application is stopped before its folder is deleted, since it keeps its files there.
    void TearDown() override {
        ProviderApp::unload();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
};

TEST_F(StartedApp, TempFileNamesCountFrom1000InTheUsersOwnFolder) {
    ProviderApp& app = ProviderApp::instance();
    const std::string& directory = app.getModuleDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '\\');
    // The module directory already ends in a backslash, so the parts are simply joined. The user's
    // own subfolder separates the files of different users.
    std::string own = directory + "ZARNTempFiles\\" + platform::environment::logonUserName() + "\\";
    EXPECT_EQ(app.getTemporaryFiles().make("", "C:\\a.c"), own + "ZARN1000.tmp");
    EXPECT_EQ(app.getTemporaryFiles().make("", "C:\\a.c"), own + "ZARN1001.tmp");
    // Nothing in the test created this folder, so make() must have done it.
    auto made = platform::files::status(own);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isDirectory);
}

// Callers at once, with the same revision's suffix, each get a file of their own.
TEST_F(StartedApp, TempFilesMadeAtOnceAreDistinct) {
    ProviderApp& app = ProviderApp::instance();
    // One list for each of the four threads, so they can append without a lock. Four times 25
    // names must give 100 distinct ones.
    std::vector<std::vector<std::string>> made(4);
    {
        std::vector<std::thread> callers;
        for (auto& names : made)
            callers.emplace_back([&app, &names] {
                for (int i = 0; i < 25; ++i) names.push_back(app.getTemporaryFiles().make(".1.2.c", "C:\\a.c"));
            });
        for (auto& caller : callers) caller.join();
    }
    std::set<std::string> distinct;
    for (const auto& names : made)
        for (const auto& name : names) {
            distinct.insert(name);
            // The file itself must exist, not just the name.
            EXPECT_TRUE(platform::files::status(name));
        }
    EXPECT_EQ(distinct.size(), 100u);
}

TEST_F(StartedApp, NoUserBeforeALogin) {
    try {
        ProviderApp::instance().getUserName();
        // Reached if no exception came; without it the test would pass silently.
        FAIL() << "a user name before any login";
    } catch (const TextException& failure) {
        EXPECT_EQ(failure.text(), "Unknown user name!");
    }
}

// The keyword settings are read at start-up; the log is on by then.
TEST(ProviderStartUp, LogsTheKeywordSettingsLinesItCannotRead) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zarn-app-keywords-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "zarnBehaviorProperties");
    std::ofstream(folder / "zarnEnableSCCLogging.zarn").put('x');
    std::ofstream(folder / "zarnBehaviorProperties" / "zarn.keywords.properties") << "MarkerCharacter=$\nRevision\n";
    ASSERT_TRUE(ProviderApp::load(platform::files::windowsPath((folder / "ZARNEnterpriseSCC.dll").string())));
    // Unloading comes before reading, so the log is complete.
    ProviderApp::unload();
    std::ifstream logFile(folder / "zarnEnterpriseSCCClient.log");
    std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    // Deleting the folder before the check cleans up even when the check fails; from here on the
    // path is used as text.
    std::filesystem::remove_all(folder);
    EXPECT_NE(log.find(platform::files::windowsPath((folder / "zarnBehaviorProperties" / "zarn.keywords.properties").string()) +
                       ":2: not a key=value line"),
              std::string::npos)
        << log;
}

// The shared object stays loaded when its start-up failed: its entry points
// then answer with an error instead of reaching for the missing application.
TEST(WithoutAStartedProvider, EntryPointsAnswerAnError) {
    // The entry points below must run with no application, so this stops the test if an earlier
    // one left it loaded.
    ASSERT_EQ(ProviderApp::started(), nullptr);
    void* context = nullptr;
    LONG caps = 0;
    EXPECT_EQ(SccInitialize(&context, nullptr, "test", nullptr, &caps, nullptr, nullptr, nullptr),
              SCC_E_INITIALIZEFAILED);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(SccOpenProject(nullptr, nullptr, nullptr, nullptr, "C:\\x", nullptr, "", nullptr, 0),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(SccCloseProject(nullptr), SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(SccCheckin(nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr), SCC_E_NONSPECIFICERROR);
    // The version is a constant answer that needs no application.
    EXPECT_EQ(SccGetVersion(), 0x10002);
}
