#include "server/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace server {

namespace {

void writeClientText(std::FILE* out, std::string_view text) {
    bool cut = text.size() > kClientTextBytes;
    if (cut) text = text.substr(0, kClientTextBytes);
    for (char c : text) std::fputc(shownByte(c), out);
    if (cut) std::fputs("...", out);
}

// Lines before a login left out since the last line written.
std::atomic<std::int64_t> leftOut{0};

// Held while a line is written, so that it stays whole, and while the log
// file is swapped.
std::mutex writing;
std::FILE* logFile = nullptr;
std::string logFileName;

// Appended to, and its owner's alone: it names users and their files.
std::FILE* openAppending(const std::string& file) {
    int descriptor = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = ::fdopen(descriptor, "a");
    if (!stream) ::close(descriptor);
    return stream;
}

void writeParts(std::FILE* out, std::string_view stamp, std::int64_t missed,
                std::initializer_list<LogPart> parts) noexcept {
    if (missed > 0) {
        std::fwrite(stamp.data(), 1, stamp.size(), out);
        std::fprintf(out, "%lld lines about connections before their login were left out\n",
                     static_cast<long long>(missed));
    }
    std::fwrite(stamp.data(), 1, stamp.size(), out);
    for (const LogPart& part : parts)
        if (part.text.empty())
            continue;  // maybe without a buffer at all
        else if (part.fromClient)
            writeClientText(out, part.text);
        else
            std::fwrite(part.text.data(), 1, part.text.size(), out);
    std::fputc('\n', out);
}

void writeLine(std::initializer_list<LogPart> parts) noexcept {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::size_t stampSize = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &utc);
    std::lock_guard guard(writing);
    auto missed = leftOut.exchange(0);
    writeParts(stderr, {stamp, stampSize}, missed, parts);
    if (logFile) {
        writeParts(logFile, {stamp, stampSize}, missed, parts);
        // Whole lines in the file at once, for whoever reads or rotates it.
        std::fflush(logFile);
    }
}

// A line may be written when the time it would be due, at kPerSecond lines
// a second, is no more than a burst ahead of now.
bool mayWriteBeforeLogin() noexcept {
    using namespace std::chrono;
    constexpr std::int64_t kInterval = duration_cast<nanoseconds>(seconds(1)).count() / kBeforeLoginPerSecond;
    static std::atomic<std::int64_t> due{0};
    std::int64_t now = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    std::int64_t expected = due.load();
    for (;;) {
        std::int64_t next = std::max(expected, now) + kInterval;
        if (next - now > kBeforeLoginBurst * kInterval) return false;
        if (due.compare_exchange_weak(expected, next)) return true;
    }
}

}  // namespace

Decimal::Decimal(std::int64_t number) {
    size_ = static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, number).ptr - digits_);
}

void logLine(std::initializer_list<LogPart> parts) noexcept { writeLine(parts); }

void openLogFile(const std::string& file) {
    std::FILE* opened = openAppending(file);
    if (!opened) throw std::runtime_error("cannot open the log file " + file + ": " + std::strerror(errno));
    std::lock_guard guard(writing);
    if (logFile) std::fclose(logFile);
    logFile = opened;
    logFileName = file;
}

std::string reopenLogFile() {
    std::lock_guard guard(writing);
    if (!logFile) return {};
    std::FILE* opened = openAppending(logFileName);
    if (!opened) return "cannot reopen the log file " + logFileName + ": " + std::strerror(errno);
    std::fclose(logFile);
    logFile = opened;
    return "reopened the log file " + logFileName;
}

void logBeforeLogin(std::initializer_list<LogPart> parts) noexcept {
    if (mayWriteBeforeLogin())
        writeLine(parts);
    else
        ++leftOut;
}

}  // namespace server
