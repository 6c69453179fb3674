// Refused logins slow down the next logins of the same user name and of the
// same connection, never those of other users: many users share one address
// (a terminal server, an office behind one network address translator), and
// one of them failing must not lock the others out. The first login after a
// refusal waits `firstDelay`, each further one twice as long as the one
// before, up to a bound; a name that has had no refusal for a while starts
// afresh. What waits costs the server nothing: the hash comes after the wait.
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
    static constexpr std::size_t kMostUsers = 10000;

    explicit LoginThrottle(Milliseconds firstDelay) : firstDelay_(firstDelay) {}

    // How long the next login of `user` waits before it is checked, on a
    // connection that has had `refusedOnConnection` refused logins: the
    // longer of the two waits.
    Milliseconds delayFor(const std::string& user, int refusedOnConnection, Clock::time_point now = Clock::now());
    // A login of `user` was checked and refused.
    void refused(const std::string& user, Clock::time_point now = Clock::now());

private:
    struct Record {
        int refusals = 0;
        Clock::time_point last;
    };

    Milliseconds afterRefusals(int refusals) const;

    const Milliseconds firstDelay_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;  // by user name, known or not
};

}  // namespace server
