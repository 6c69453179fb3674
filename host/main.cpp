// scc-host: drives a source-control provider library the way an IDE does.
//
//   scc-host PROVIDER COMMAND...        each COMMAND one argument, e.g. "SccSetOption 5 1"
//   scc-host PROVIDER --script FILE     one command per line; '#' starts a comment line
//                                       each line runs as it is read, so FILE may be a
//                                       named pipe that another program writes step by step
//
// Commands are the entry points' names with their arguments, and
//   reload              unload the provider and load it again
//   repeat N COMMAND    run COMMAND N times
//   resource-string ID  the provider's string resource ID (Windows)
//   version-info        the file version of its version resource (Windows)
//   template-dialog ID [ENTRIES]
//                       shows its dialog template ID with no logic behind it, each list
//                       and combo box holding ENTRIES entries, until OK or Cancel
//                       (Windows), so that a dialog command can read it
//   echo TEXT...        prints TEXT (a mark for whoever reads the output)
//   dialog CAPTION ACTION [; ACTION]...
//                       works the dialog CAPTION that the next call shows (Windows),
//                       e.g. dialog "Login" set 1001 joe ; click 1 (see host/DialogDriver.h);
//                       several dialog commands before one call work a dialog each
#include "host/Session.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

int usage() {
    std::fputs("usage: scc-host PROVIDER COMMAND...\n"
               "       scc-host PROVIDER --script FILE\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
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
    // a comment, or the next argument.
    int next = 2;
    auto nextCommand = [&](std::string& line) {
        if (!scripted) {
            if (next >= argc) return false;
            line = argv[next++];
            return true;
        }
        while (std::getline(script, line)) {
            auto first = line.find_first_not_of(" \t\r");
            if (first != std::string::npos && line[first] != '#') return true;
        }
        return false;
    };

    Session session(argv[1], stdout);
    if (!session.load()) return 1;
    for (std::string line; (std::fflush(stdout), nextCommand(line));) {
        if (!session.run(splitWords(line))) {
            std::fprintf(stdout, "failed: %s\n", line.c_str());
            return 1;
        }
    }
    std::fflush(stdout);
    return 0;
}
