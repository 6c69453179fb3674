// scc-host: drives a source-control provider library the way an IDE does.
//
//   scc-host PROVIDER COMMAND...        each COMMAND one argument, e.g. "SccSetOption 5 1"
//   scc-host PROVIDER --script FILE     one command per line; '#' starts a comment line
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
//   dialog CAPTION ACTION [; ACTION]...
//                       works the dialog CAPTION that the next call shows (Windows),
//                       e.g. dialog "Login" set 1001 joe ; click 1 (see host/DialogDriver.h)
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
    std::vector<std::string> lines;
    if (argc == 4 && std::string(argv[2]) == "--script") {
        std::ifstream script(argv[3]);
        if (!script) {
            std::fprintf(stderr, "scc-host: cannot read %s\n", argv[3]);
            return 2;
        }
        for (std::string line; std::getline(script, line);)
            if (line.find_first_not_of(" \t\r") != std::string::npos && line[line.find_first_not_of(" \t")] != '#')
                lines.push_back(line);
    } else {
        lines.assign(argv + 2, argv + argc);
    }

    Session session(argv[1], stdout);
    if (!session.load()) return 1;
    for (const std::string& line : lines) {
        std::fflush(stdout);
        if (!session.run(splitWords(line))) {
            std::fprintf(stdout, "failed: %s\n", line.c_str());
            return 1;
        }
    }
    std::fflush(stdout);
    return 0;
}
