/*
 * Reads a new password from standard input and refuses an empty one. On a terminal, readPassword
 * holds an EchoOff across both prompts, so that its destructor restores the settings even when
 * reading throws or the entries differ. Otherwise readLine takes one line without a prompt.
 */
#include "server/PasswordInput.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <termios.h>
#include <unistd.h>

namespace server {

namespace {

// Echo off for as long as it lives; the terminal is left as it was found.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) throw std::runtime_error("cannot read the terminal's settings");
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Still echoes the newline, so that the second prompt starts on its own line.
        quiet.c_lflag |= ECHONL;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) throw std::runtime_error("cannot turn off echo");
    }
    ~EchoOff() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
};

std::string readLine() {
    std::string line;
    // A last line without a newline counts. Input that ends before any byte fails here, while a
    // blank line passes and is refused in readPassword.
    if (!std::getline(std::cin, line) && line.empty()) throw std::runtime_error("no password on standard input");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string ask(const char* prompt) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    return readLine();
}

}  // namespace

std::string readPassword() {
    std::string password;
    if (isatty(STDIN_FILENO)) {
        EchoOff quiet;
        password = ask("Password: ");
        if (ask("Repeat the password: ") != password) throw std::runtime_error("the passwords differ");
    } else {
        password = readLine();
    }
    if (password.empty()) throw std::runtime_error("the password must not be empty");
    return password;
}

}  // namespace server
