// scc-host: drives a source-control provider library the way an IDE does.
//
//   scc-host PROVIDER COMMAND...        each COMMAND one argument, e.g. "SccSetOption 5 1"
//   scc-host PROVIDER --script FILE     one command per line; '#' starts a comment line
//                                       each line runs as it is read, so FILE may be a
//                                       named pipe that another program writes step by step
//   scc-host --help                     the commands (Session's table)
//
// A line that fails is reported on the error stream and the rest still run,
// as an IDE goes on after a refused call; the exit code says whether any failed.
// The provider's text output goes to the error stream too, and Ctrl-C cancels
// a call over several files (host/TextOutput.h).
#include "host/Session.h"
#include "host/TextOutput.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

int usage(std::FILE* to, int code) {
    std::fputs("usage: scc-host PROVIDER COMMAND...\n"
               "       scc-host PROVIDER --script FILE\n"
               "       scc-host --help\n",
               to);
    Session::help(to);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(stderr, 2);
    if (std::string help = argv[1]; help == "--help" || help == "-h") return usage(stdout, 0);
    const bool scripted = argc == 4 && std::string(argv[2]) == "--script";
    std::ifstream script;
    if (scripted) {
        script.open(argv[3]);
        if (!script) {
            std::fprintf(stderr, "scc-host: cannot read %s\n", argv[3]);
            return 2;
        }
    }
    // The next command: the next line of the script that is neither blank nor
    // a comment, or the next argument; `where` names it for a failure report.
    int next = 2;
    int lineNumber = 0;
    std::string where;
    auto nextCommand = [&](std::string& line) {
        if (!scripted) {
            if (next >= argc) return false;
            where = "argument " + std::to_string(next);
            line = argv[next++];
            return true;
        }
        while (std::getline(script, line)) {
            ++lineNumber;
            auto first = line.find_first_not_of(" \t\r");
            if (first != std::string::npos && line[first] != '#') {
                where = "line " + std::to_string(lineNumber);
                return true;
            }
        }
        return false;
    };

    textOutput::install(stderr);
    Session session(argv[1], stdout, stderr);
    if (!session.load()) return 1;
    bool failed = false;
    for (std::string line; (std::fflush(stdout), nextCommand(line));) {
        if (!session.run(splitWords(line))) {
            std::fprintf(stderr, "scc-host: %s failed: %s\n", where.c_str(), line.c_str());
            failed = true;
        }
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}
