// Refused logins slow down the next logins from the same address: the
// first after a refusal waits `firstDelay`, each further one twice as long
// as the one before, up to a bound; an address that has had no refusal for
// a while starts afresh. What waits costs the server nothing: the hash
// comes after the wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    static constexpr Milliseconds kForgetAfter{10 * 60 * 1000};
    static constexpr int kMostDoublings = 5;
    static constexpr std::size_t kMostAddresses = 10000;

    explicit LoginThrottle(Milliseconds firstDelay) : firstDelay_(firstDelay) {}

    // How long the next login from the address waits before it is checked.
    Milliseconds delayFor(const std::string& address, Clock::time_point now = Clock::now());
    void refused(const std::string& address, Clock::time_point now = Clock::now());

private:
    struct Record {
        int refusals = 0;
        Clock::time_point last;
    };

    const Milliseconds firstDelay_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
};

}  // namespace server
