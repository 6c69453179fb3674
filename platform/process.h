// Starting another program and waiting for it.
#pragma once

#include <optional>
#include <string>

namespace platform::process {

struct Run {
    std::optional<int> exitCode;  // nothing: the program did not start
    int error = 0;                // the system's error number when it did not start
    bool notFound = false;        // it did not start because it does not exist
};

// Runs a Windows command line (program then arguments, quoted the Windows
// way) without a shell and waits until it ends.
Run runAndWait(const std::string& commandLine);

// Ctrl-C (SIGINT; the console's Ctrl-C on Windows) first asks `take`, which
// answers true when it took the interrupt (it cancels what runs); otherwise
// the process ends as it would without. `take` runs in a signal handler (on
// Windows on a thread of its own): it touches lock-free atomics only.
void onInterrupt(bool (*take)());

}  // namespace platform::process
