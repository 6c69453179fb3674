// The terminal front end, run in child processes: one without a controlling
// terminal, one on a pseudo-terminal that this test types into.
#include "provider/dialogs/DialogFrontEnd.h"
#include "tests/unit/dialogs/Installation.h"

#include <functional>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the child saw after the dialog closed, as one text.
std::string outcome(LoginDialog& dialog, DialogResult result) {
    if (result == DialogResult::cancel) return "cancel " + dialog.getServerName() + " " + dialog.getUserName();
    return "ok " + dialog.getServerName() + " " + dialog.getUserName() +
           (dialog.getPasswordDigest() == abcDigest ? " abc" : " other password");
}

std::string showLogin(const Installation& installation) {
    LoginDialog dialog(installation.definitions());
    DialogResult result = dialog.doModal();
    return outcome(dialog, result);
}

std::string readAll(int fd) {
    std::string text;
    char block[256];
    for (ssize_t count; (count = ::read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(count));
    return text;
}

// Runs `body` in a child that has left its session, so it has no
// controlling terminal; returns what the body returned.
std::string withoutTerminal(const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        ::setsid();
        std::string text = body();
        ::write(pipe[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string text = readAll(pipe[0]);
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// Adds what a pseudo-terminal shows within ten seconds; false when it shows
// nothing more.
bool readMore(int terminal, std::string& transcript) {
    pollfd ready{terminal, POLLIN, 0};
    char block[256];
    ssize_t count = 0;
    if (::poll(&ready, 1, 10000) <= 0 || (count = ::read(terminal, block, sizeof block)) <= 0) return false;
    transcript.append(block, static_cast<std::size_t>(count));
    return true;
}

bool waitFor(int terminal, const std::string& expected, std::string& transcript) {
    while (transcript.find(expected) == std::string::npos)
        if (!readMore(terminal, transcript)) return false;
    return true;
}

}  // namespace

TEST(ConsoleLogin, WithoutATerminalAnswersFromTheFileTheVariableNames) {
    Installation installation({"beta", "Alpha"});
    ScopedVariable id("ZARN_ID", "joe");
    struct Case {
        const char* answers;  // nullptr: no file
        const char* outcome;
    } cases[] = {
        {"beta\r\nann\r\nabc\r\n", "ok beta ann abc"},
        {"\n\nabc", "ok Alpha joe abc"},
        {"\njoe\n\n", "cancel Alpha joe"},
        {"Gamma\nann\nabc\n", "cancel Alpha ann"},
        {"", "cancel Alpha joe"},
        {nullptr, "cancel Alpha joe"},
    };
    for (const Case& c : cases) {
        if (c.answers) installation.folder.write("answers.txt", c.answers);
        else std::filesystem::remove(installation.folder.path / "answers.txt");
        ScopedVariable file("ZARN_LOGIN_ANSWERS", (installation.folder.path / "answers.txt").c_str());
        EXPECT_EQ(withoutTerminal([&] { return showLogin(installation); }), c.outcome) << (c.answers ? c.answers : "none");
    }
    ScopedVariable noFile("ZARN_LOGIN_ANSWERS", nullptr);
    EXPECT_EQ(withoutTerminal([&] { return showLogin(installation); }), "cancel Alpha joe");
}

TEST(ConsoleLogin, PromptsOnTheTerminalAndDoesNotEchoThePassword) {
    Installation installation({"beta", "Alpha"});
    ScopedVariable id("ZARN_ID", "joe");
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    int terminal = -1;
    pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string text = showLogin(installation);
        ::write(result[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(result[1]);
    std::string transcript;
    EXPECT_TRUE(waitFor(terminal, "Login to Server [Alpha]: ", transcript)) << transcript;
    ::write(terminal, "nope\n", 5);
    EXPECT_TRUE(waitFor(terminal, "There is no server 'nope'.\r\nLogin to Server [Alpha]: ", transcript)) << transcript;
    ::write(terminal, "2\n", 2);
    EXPECT_TRUE(waitFor(terminal, "User name [joe]: ", transcript)) << transcript;
    ::write(terminal, "\n", 1);
    EXPECT_TRUE(waitFor(terminal, "Password: ", transcript)) << transcript;
    std::size_t passwordPrompt = transcript.size();
    ::write(terminal, "abc\n", 4);
    std::string answer = readAll(result[0]);
    while (readMore(terminal, transcript)) {
    }
    ::close(result[0]);
    ::close(terminal);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(answer, "ok beta joe abc");
    EXPECT_NE(transcript.find("Login to ZARN-Enterprise server\r\n  1  Alpha\r\n  2  beta\r\n"), std::string::npos)
        << transcript;
    EXPECT_EQ(transcript.find("abc", passwordPrompt), std::string::npos) << transcript;
}
