// The server's log on standard error, and in a log file when one is opened:
// one line per event (connection, login, refused request), each written
// whole even when threads log at once. Never given a password or a digest.
//
// Writing a line allocates nothing and never throws, so that error handlers
// can log whatever failed. A line is made of parts; texts a client chose go
// in as clientText: control characters, which could forge or hide lines,
// become '?', and each is cut after kClientTextBytes bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace server {

inline constexpr std::size_t kClientTextBytes = 200;

struct LogPart {
    LogPart(std::string_view text) : text(text) {}
    LogPart(const char* text) : text(text) {}
    LogPart(const std::string& text) : text(text) {}
    std::string_view text;
    bool fromClient = false;
};

// A byte of a client's text as the log, or a listing for the administrator,
// shows it: control characters, which could forge or hide lines, as '?'.
inline char shownByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c; }

inline LogPart clientText(std::string_view text) {
    LogPart part(text);
    part.fromClient = true;
    return part;
}

// A number's decimal digits as a part, without allocating.
class Decimal {
public:
    explicit Decimal(std::int64_t number);
    operator LogPart() const { return LogPart(std::string_view(digits_, size_)); }

private:
    char digits_[24];
    std::size_t size_ = 0;
};

void logLine(std::initializer_list<LogPart> parts) noexcept;

// Appends every later line to `file` too; throws when it cannot be opened.
void openLogFile(const std::string& file);
// Opens the log file's name again, as a log rotation that renamed the file
// needs; the old file stays in use when that fails. Answers what happened,
// for the log; nothing when no log file is open.
std::string reopenLogFile();

// A line about a client that has not logged in: at most kBurst such lines
// at once and kPerSecond on average over all connections, so that
// strangers cannot flood the log. The next line written tells how many
// were left out.
void logBeforeLogin(std::initializer_list<LogPart> parts) noexcept;
inline constexpr int kBeforeLoginBurst = 20;
inline constexpr int kBeforeLoginPerSecond = 10;

}  // namespace server
