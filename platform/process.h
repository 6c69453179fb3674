// Starting another program and waiting for it.
#pragma once

#include <optional>
#include <string>

namespace platform::process {

// Runs a Windows command line (program then arguments, quoted the Windows
// way) without a shell and waits until it ends. Nothing when it could not
// start; otherwise its exit code.
std::optional<int> runAndWait(const std::string& commandLine);

}  // namespace platform::process
