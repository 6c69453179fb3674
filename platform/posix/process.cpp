#include "platform/process.h"

#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace platform::process {

namespace {

// The argument rules of the Windows C runtime: blanks separate arguments,
// double quotes group, 2n backslashes before a quote give n backslashes and
// a quote that groups, 2n+1 give n backslashes and a literal quote.
std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) break;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') ++slashes, ++i;
            if (i < line.size() && line[i] == '"') {
                argument.append(slashes / 2, '\\');
                if (slashes % 2) {
                    argument += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(slashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) argument += line[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace

Run runAndWait(const std::string& commandLine) {
    std::vector<std::string> arguments = splitCommandLine(commandLine);
    if (arguments.empty()) return Run{std::nullopt, ENOENT, true};
    // Windows paths among the arguments are handed over in native form.
    for (std::string& argument : arguments) {
        if (argument.size() >= 3 && argument[1] == ':' && argument[2] == '\\')
            if (auto native = files::nativePath(argument)) argument = *native;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (int error = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ))
        return Run{std::nullopt, error, error == ENOENT};
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

namespace {
std::atomic<bool (*)()> interruptTaker{nullptr};

void interrupted(int) {
    auto take = interruptTaker.load();
    if (take && take()) return;
    // Blocked while this handler runs, the signal ends the process after it.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
}
}  // namespace

void onInterrupt(bool (*take)()) {
    interruptTaker = take;
    struct sigaction action {};
    action.sa_handler = interrupted;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace platform::process
