// How long the tests give what they wait for. A sanitizer build runs the
// code several times slower, so every bound of wall time a test sets (the
// patience of a wait, or a time-out it gives the code under test) is scaled
// for the build it runs in.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#if defined(__SANITIZE_THREAD__)
inline constexpr int kSlowdown = 5;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 3;
#else
inline constexpr int kSlowdown = 1;
#endif
inline constexpr bool kSanitized = kSlowdown > 1;

// A bound of wall time in milliseconds, as this build needs it.
constexpr int scaled(int milliseconds) { return milliseconds * kSlowdown; }

// Waits for a condition that another thread or process makes true; false
// when the bound (scaled) passes first.
inline bool eventually(const std::function<bool()>& condition, int milliseconds = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled(milliseconds));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
