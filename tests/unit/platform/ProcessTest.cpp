/*
 * Tests of running a command line and waiting for its end. The result carries an exit code only if
 * a program ran, and tells separately when none was found. The second test has a small script
 * write down its arguments to show how the line was split.
 */
#include "platform/process.h"

#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST(RunAndWait, GivesTheExitCodeOrNothing) {
    EXPECT_EQ(platform::process::runAndWait("sh -c \"exit 3\"").exitCode, 3);
    EXPECT_EQ(platform::process::runAndWait("true").exitCode, 0);
    auto missing = platform::process::runAndWait("no-such-program-anywhere");
    EXPECT_EQ(missing.exitCode, std::nullopt);
    EXPECT_TRUE(missing.notFound);
    // A blank line names no program, so there is no exit code.
    EXPECT_EQ(platform::process::runAndWait("   ").exitCode, std::nullopt);
}

// Arguments split by the Windows rules reach the program one by one, with no
// shell in between; Windows paths arrive in native form.
TEST(RunAndWait, SplitsArgumentsTheWindowsWayWithoutAShell) {
    fs::path out = fs::temp_directory_path() / ("zarn-args-" + std::to_string(::getpid()));
    fs::path script = out.string() + ".sh";
    // Brackets around each argument show where one ends and the next begins.
    std::ofstream(script) << "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " << out.string() << "\n";
    // Without the C++ escapes, a\\\"b holds three backslashes and a quote, which give one
    // backslash and a plain quote; the two before the closing quote of "c\\" give one.
    std::string line = "sh " + script.string() + " plain \"two words\" a\\\\\\\"b \"c\\\\\" $(echo no) Z:\\tmp\\f.txt";
    ASSERT_EQ(platform::process::runAndWait(line).exitCode, 0);
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "[plain]\n[two words]\n[a\\\"b]\n[c\\]\n[$(echo]\n[no)]\n[/tmp/f.txt]\n");
    fs::remove(out);
    fs::remove(script);
}
