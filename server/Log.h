// The server's log on standard error: one line per event (connection,
// login, refused request), each written whole even when threads log at once.
// Never given a password or a digest.
#pragma once

#include <string>
#include <string_view>

namespace server {

void logLine(const std::string& text);

// A text a client chose, fit for a log line: control characters, which
// could forge or hide lines, become '?'.
std::string printable(std::string_view text);

}  // namespace server
