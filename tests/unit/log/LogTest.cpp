/*
 * Tests of the log: how one line is formatted, how the switch file turns logging on, and what
 * reaches the log file. Tests that write build a Log from two Windows paths, the log's and the
 * switch's, and call decideEnabled before the first message, because that call settles whether
 * anything is written. The fixture gives each test a folder of its own and reads the result back
 * through native paths.
 */
#include "provider/config/Log.h"

#include "platform/files.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests running side by side apart; whatever an
        // earlier process with the same id left there is removed first.
        folder = fs::temp_directory_path() / ("zarn-log-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The owner's rights are given back first, since a folder without them could not be
        // emptied.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
    // Log takes Windows paths while the checks use native ones; both name the same file.
    std::string windows(const char* name) const { return platform::files::windowsPath((folder / name).string()); }
    // Read in binary so that the \r\n endings can be checked; a missing file reads as empty text.
    std::string read(const char* name) const {
        std::ifstream file(folder / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void touch(const char* name) const { std::ofstream(folder / name).put('x'); }

    fs::path folder;
};

// The expected lines show local time, so the zone is fixed; tzset makes the C library take up the
// changed variable.
struct UtcZone {
    UtcZone() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

}  // namespace

TEST(LogLine, FormatsTimeWithoutLeadingZerosAndEscapesWhatIsNotTheLinesOwn) {
    UtcZone utc;
    // One leading tab and one final newline belong to the line and are kept, the newline as \r\n
    // before the line's own ending. Other control characters become \x and two hex digits: in
    // "a\r\nb\n\n" the first three turn into \x0D, \x0A and \x0A, and only the last newline
    // survives. Backslashes, percent signs and bytes such as E9 pass unchanged. For the time,
    // 1767225909 is 0:05:09, with no zero before the hour but two digits for minutes and seconds.
    struct Case {
        std::int64_t when;
        const char* text;
        const char* line;
    } cases[] = {
        {1797557903, "SccGetVersion", "Fri, Dec 18, 2026 1:38:23 SccGetVersion\r\n"},
        {1767225909, "x", "Thu, Jan 1, 2026 0:05:09 x\r\n"},
        {1772150399, "\tOption: %ld dwVal: %s", "Thu, Feb 26, 2026 23:59:59 \tOption: %ld dwVal: %s\r\n"},
        {1797557903, "detail\n", "Fri, Dec 18, 2026 1:38:23 detail\r\n\r\n"},
        {1797557903, "", "Fri, Dec 18, 2026 1:38:23 \r\n"},
        {1797557903, "\tNOT CONTROLLED: 'C:\\a.c'\n", "Fri, Dec 18, 2026 1:38:23 \tNOT CONTROLLED: 'C:\\a.c'\r\n\r\n"},
        {1797557903, "\n", "Fri, Dec 18, 2026 1:38:23 \r\n\r\n"},
        // What came from outside never begins a line, nor moves the terminal.
        {1797557903, "No such revision.\necho planted",
         "Fri, Dec 18, 2026 1:38:23 No such revision.\\x0Aecho planted\r\n"},
        {1797557903, "a\r\nb\n\n", "Fri, Dec 18, 2026 1:38:23 a\\x0D\\x0Ab\\x0A\r\n\r\n"},
        {1797557903, "\t\tx\ty", "Fri, Dec 18, 2026 1:38:23 \t\\x09x\\x09y\r\n"},
        {1797557903, "\x1b[2J\x7f\x01", "Fri, Dec 18, 2026 1:38:23 \\x1B[2J\\x7F\\x01\r\n"},
        {1797557903, "caf\xe9 \\x", "Fri, Dec 18, 2026 1:38:23 caf\xe9 \\x\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Log::formatLine(c.when, c.text), c.line) << c.text;
}

TEST_F(LogFolder, WritesNothingWithoutTheSwitchFile) {
    Log log(windows("zarnEnterpriseSCCClient.log"), windows("zarnEnableSCCLogging.zarn"));
    log.decideEnabled();
    touch("zarnEnableSCCLogging.zarn");  // too late: the switch is read once
    // Ten messages, so that a switch looked at again on a later message would show; not even an
    // empty log may appear.
    for (int i = 0; i < 10; ++i) log.logMessage("SccQueryInfo for 1 files");
    EXPECT_FALSE(log.enabled());
    EXPECT_FALSE(fs::exists(folder / "zarnEnterpriseSCCClient.log"));
}

TEST_F(LogFolder, KeepsLoggingWhenTheSwitchFileGoesAway) {
    touch("zarnEnableSCCLogging.zarn");
    Log log(windows("zarnEnterpriseSCCClient.log"), windows("zarnEnableSCCLogging.zarn"));
    log.decideEnabled();
    log.logMessage("first");
    fs::remove(folder / "zarnEnableSCCLogging.zarn");
    log.logMessage("second");
    // The match covers the whole file: exactly these two lines, in this order, each with its \r\n.
    std::regex expected(R"([A-Z][a-z]{2}, [A-Z][a-z]{2} \d{1,2}, \d{4} \d{1,2}:\d\d:\d\d first\r\n)"
                        R"([A-Z][a-z]{2}, [A-Z][a-z]{2} \d{1,2}, \d{4} \d{1,2}:\d\d:\d\d second\r\n)");
    EXPECT_TRUE(std::regex_match(read("zarnEnterpriseSCCClient.log"), expected)) << read("zarnEnterpriseSCCClient.log");
}

// The installation folder is every user's; the log is its user's alone.
TEST_F(LogFolder, TheLogIsMadeForItsUserAlone) {
    touch("zarnEnableSCCLogging.zarn");
    Log log(windows("zarnEnterpriseSCCClient.log"), windows("zarnEnableSCCLogging.zarn"));
    log.decideEnabled();
    log.logMessage("first");
    // Compared exactly, so a right for group or others fails the test as surely as a missing one
    // for the owner.
    EXPECT_EQ(fs::status(folder / "zarnEnterpriseSCCClient.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Only the existence of the name counts, not what kind of entry it is.
TEST_F(LogFolder, ADirectoryNamedLikeTheSwitchTurnsLoggingOn) {
    fs::create_directory(folder / "zarnEnableSCCLogging.zarn");
    Log log(windows("zarnEnterpriseSCCClient.log"), windows("zarnEnableSCCLogging.zarn"));
    log.decideEnabled();
    EXPECT_TRUE(log.enabled());
}

// A failed write must not reach the caller: logMessage has to return normally and leave the folder
// in the log's place alone.
TEST_F(LogFolder, AnUnwritableLogLosesLinesSilently) {
    touch("zarnEnableSCCLogging.zarn");
    fs::create_directory(folder / "zarnEnterpriseSCCClient.log");  // cannot be opened as a file
    Log log(windows("zarnEnterpriseSCCClient.log"), windows("zarnEnableSCCLogging.zarn"));
    log.decideEnabled();
    log.logMessage("lost");
    EXPECT_TRUE(fs::is_directory(folder / "zarnEnterpriseSCCClient.log"));
}

TEST_F(LogFolder, ConcurrentLinesStayWhole) {
    touch("zarnEnableSCCLogging.zarn");
    Log log(windows("zarnEnterpriseSCCClient.log"), windows("zarnEnableSCCLogging.zarn"));
    log.decideEnabled();
    constexpr int threads = 8, lines = 200;
    std::vector<std::unique_ptr<platform::Thread>> writers;
    for (int t = 0; t < threads; ++t) {
        writers.push_back(std::make_unique<platform::Thread>());
        // The thread number is copied because the loop goes on changing it; the log is shared by
        // reference and outlives the writers, which are joined below.
        writers.back()->start([&log, t] {
            for (int i = 0; i < lines; ++i)
                log.logMessage(formatText("thread %d line %d %s", t, i, std::string(100, 'a' + t).c_str()));
        });
    }
    for (auto& writer : writers) writer->join();

    std::istringstream text(read("zarnEnterpriseSCCClient.log"));
    // The group takes one letter and \3{99} demands 99 more of the same, so a line with another
    // thread's text mixed in does not match. The final \r stays because getline removes only the
    // \n. One digit and the letters a to h fit eight threads; more would need a wider pattern.
    std::regex whole(R"(.* \d+:\d\d:\d\d thread (\d) line (\d+) ([a-h])\3{99}\r)");
    std::vector<int> next(threads, 0);
    int count = 0;
    for (std::string line; std::getline(text, line); ++count) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
        int thread = std::stoi(match[1]);
        // Thread 2 writes only the letter c, so number and filler must come from the same message.
        EXPECT_EQ(match[3].str()[0], 'a' + thread);
        EXPECT_EQ(std::stoi(match[2]), next[thread]++);  // each thread's lines in its own order
    }
    // The order check above finds a line missing in the middle; this count, 1600, also finds lines
    // missing from a thread's end.
    EXPECT_EQ(count, threads * lines);
}
