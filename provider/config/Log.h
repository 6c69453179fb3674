// The optional diagnostic log: one timestamped line per event, written only
// when the switch file existed when the library started.
#pragma once

#include "platform/sync.h"

#include <cstdint>
#include <string>
#include <string_view>

class Log {
public:
    Log(std::string logFilePath, std::string loggingSwitchPath);

    // The start-up decision, taken once: logging is on when the switch file
    // (or a directory of that name) exists now.
    void decideEnabled();
    bool enabled() const { return loggingEnabled; }

    // Opens, appends one line and closes, under the log lock. A file that
    // cannot be written loses the line silently.
    void logMessage(std::string_view text);
    // The same with a printf-style text, formatted only when logging is on:
    // the status queries log several lines per file, and building them all
    // would cost more than the query.
    void logFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The bytes of one line: "Fri, Dec 18, 2026 1:38:23 text" in local time,
    // ending in CR LF (the file is a text-mode file), and in another when the
    // text ends with a line feed. The text's other control characters, but a
    // tab that begins it, are written as "\x" and two hex digits.
    static std::string formatLine(std::int64_t secondsSinceEpoch, std::string_view text);

    const std::string& getLogFilePath() const { return logFilePath; }
    const std::string& getLoggingSwitchPath() const { return loggingSwitchPath; }

private:
    platform::CriticalSection lock;
    std::string logFilePath;
    std::string loggingSwitchPath;
    bool loggingEnabled = false;
};

// printf-style formatting of a log text (or any other text).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
