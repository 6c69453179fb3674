// The POSIX front end: dialogs as prompts on the controlling terminal. With
// no terminal (a script, a service), the login answers come from the file
// that ZARN_LOGIN_ANSWERS names; without one the dialog is cancelled.
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/LoginDialog.h"
#include "provider/dialogs/SecretText.h"

#include <cerrno>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

class Terminal {
public:
    Terminal() : fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal() {
        if (fd >= 0) ::close(fd);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool available() const { return fd >= 0; }

    void write(std::string_view text) {
        while (!text.empty()) {
            ssize_t count = ::write(fd, text.data(), text.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return;
            text.remove_prefix(static_cast<std::size_t>(count));
        }
    }

    bool ask(std::string_view prompt, std::string& line) {
        write(prompt);
        return readLine(line);
    }

    // One line without its line end; false at end of input.
    bool readLine(std::string& line) {
        line.clear();
        for (;;) {
            char c;
            ssize_t count = ::read(fd, &c, 1);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return !line.empty();
            if (c == '\n') break;
            line += c;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    // A line read with echo off; the line feed the user types is still shown.
    // Echo goes off before the prompt appears, so nothing typed after the
    // prompt is shown; what was typed ahead of it is discarded. False, with
    // nothing read, where echo cannot be turned off.
    bool readSecretLine(std::string_view prompt, std::string& line) {
        line.clear();
        termios saved{};
        if (::tcgetattr(fd, &saved) != 0) return false;
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        silent.c_lflag |= ECHONL;
        if (::tcsetattr(fd, TCSAFLUSH, &silent) != 0) return false;
        write(prompt);
        bool read = readLine(line);
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        return read;
    }

private:
    int fd;
};

// Empty keeps the preselected server; otherwise a list number or a name.
std::optional<std::string> chooseServer(Terminal& terminal, const LoginDialog& dialog) {
    const auto& names = dialog.getServerNames();
    std::string line;
    for (;;) {
        if (!terminal.ask("Login to Server [" + dialog.getServerName() + "]: ", line)) return std::nullopt;
        if (line.empty()) return dialog.getServerName();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (line == names[i] || line == std::to_string(i + 1)) return names[i];
        terminal.write("There is no server '" + line + "'.\n");
    }
}

void promptOnTerminal(Terminal& terminal, LoginDialog& dialog) {
    terminal.write("Login to ZARN-Enterprise server\n");
    const auto& names = dialog.getServerNames();
    if (names.empty()) {
        terminal.write("No server definitions are installed.\n");
        dialog.pressCancel();
        return;
    }
    for (std::size_t i = 0; i < names.size(); ++i) terminal.write("  " + std::to_string(i + 1) + "  " + names[i] + "\n");
    LoginAnswers answers;
    std::string userName;
    answers.serverName = chooseServer(terminal, dialog);
    answers.pressOk = answers.serverName && terminal.ask("User name [" + dialog.getUserName() + "]: ", userName) &&
                      terminal.readSecretLine("Password: ", answers.password);
    if (!userName.empty()) answers.userName = userName;
    if (!dialog.answer(answers)) terminal.write("Login cancelled.\n");
    wipeSecret(answers.password);
}

// Three lines: server name, user name, password; an empty server or user
// line keeps the preselected server or the default user.
void answerFromFile(const std::string& fileName, LoginDialog& dialog) {
    auto contents = platform::files::readFile(fileName);
    if (!contents) {
        dialog.pressCancel();
        return;
    }
    std::string lines[3];
    std::size_t start = 0;
    for (std::string& line : lines) {
        if (start > contents->size()) break;
        std::size_t end = contents->find('\n', start);
        if (end == std::string::npos) end = contents->size();
        line = contents->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
    }
    LoginAnswers answers;
    if (!lines[0].empty()) answers.serverName = lines[0];
    if (!lines[1].empty()) answers.userName = lines[1];
    answers.password = std::move(lines[2]);
    dialog.answer(answers);
    wipeSecret(answers.password);
    wipeSecret(*contents);
}

class ConsoleDialogFrontEnd : public DialogFrontEnd {
public:
    // On the terminal when there is one, otherwise on standard error.
    void showMessage(const std::string& text) override {
        Terminal terminal;
        if (terminal.available()) terminal.write(text + "\n");
        else platform::ui::messageBox(text, "ZARN-Enterprise");
    }

    void runLoginDialog(LoginDialog& dialog) override {
        Terminal terminal;
        if (terminal.available()) {
            promptOnTerminal(terminal, dialog);
        } else if (auto fileName = platform::environment::variable("ZARN_LOGIN_ANSWERS")) {
            answerFromFile(*fileName, dialog);
        } else {
            dialog.pressCancel();
        }
    }
};

}  // namespace

std::unique_ptr<DialogFrontEnd> makePlatformDialogFrontEnd() { return std::make_unique<ConsoleDialogFrontEnd>(); }
