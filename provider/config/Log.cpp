#include "provider/config/Log.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

Log::Log(std::string logFilePath, std::string loggingSwitchPath)
    : logFilePath(std::move(logFilePath)), loggingSwitchPath(std::move(loggingSwitchPath)) {}

void Log::decideEnabled() {
    platform::Lock guard(lock);
    if (platform::files::status(loggingSwitchPath)) loggingEnabled = true;
}

void Log::logMessage(std::string_view text) {
    if (!loggingEnabled) return;
    platform::Lock guard(lock);
    platform::files::appendToOwnFile(logFilePath, formatLine(static_cast<std::int64_t>(std::time(nullptr)), text));
}

// "%a, %b %#d, %Y %#H:%M:%S" with the names of the C locale on every system.
std::string Log::formatLine(std::int64_t secondsSinceEpoch, std::string_view text) {
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local = platform::environment::localTime(secondsSinceEpoch).value_or(std::tm{});
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%s, %s %d, %d %d:%02d:%02d", weekdays[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    std::string line = stamp;
    line += ' ';
    // A detail line's tab and a closing line feed are the line's own; any
    // other control character came with a text from outside (a server's
    // answer, a file's name or content) and must not start a line of its own.
    std::string_view body = text;
    if (body.starts_with('\t')) {
        line += '\t';
        body.remove_prefix(1);
    }
    bool closed = body.ends_with('\n');
    if (closed) body.remove_suffix(1);
    line += platform::text::escapeControls(body);
    line += closed ? "\r\n\r\n" : "\r\n";
    return line;
}

namespace {
std::string formatArguments(const char* format, va_list arguments) {
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}
}  // namespace

std::string formatText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatArguments(format, arguments);
    va_end(arguments);
    return text;
}

void Log::logFormatted(const char* format, ...) {
    if (!loggingEnabled) return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatArguments(format, arguments);
    va_end(arguments);
    logMessage(text);
}
