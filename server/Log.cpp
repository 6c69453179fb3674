#include "server/Log.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace server {

namespace {

void writeClientText(std::string_view text) {
    bool cut = text.size() > kClientTextBytes;
    if (cut) text = text.substr(0, kClientTextBytes);
    for (char c : text)
        std::fputc(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c, stderr);
    if (cut) std::fputs("...", stderr);
}

// Lines before a login left out since the last line written.
std::atomic<std::int64_t> leftOut{0};

void writeLine(std::initializer_list<LogPart> parts) noexcept {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::size_t stampSize = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &utc);
    // The stream's lock keeps the line whole.
    flockfile(stderr);
    if (auto missed = leftOut.exchange(0); missed > 0) {
        std::fwrite(stamp, 1, stampSize, stderr);
        std::fprintf(stderr, "%lld lines about connections before their login were left out\n",
                     static_cast<long long>(missed));
    }
    std::fwrite(stamp, 1, stampSize, stderr);
    for (const LogPart& part : parts)
        if (part.text.empty())
            continue;  // maybe without a buffer at all
        else if (part.fromClient)
            writeClientText(part.text);
        else
            std::fwrite(part.text.data(), 1, part.text.size(), stderr);
    std::fputc('\n', stderr);
    funlockfile(stderr);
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

void logBeforeLogin(std::initializer_list<LogPart> parts) noexcept {
    if (mayWriteBeforeLogin())
        writeLine(parts);
    else
        ++leftOut;
}

}  // namespace server
