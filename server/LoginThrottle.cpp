/*
 * Turns counts of refused logins into waiting times. Both public methods work on records_ under
 * mutex_: refused counts a refusal and stamps it, delayFor reads the count and drops a stale
 * record it meets. A record is stale once its last refusal is more than kForgetAfter old.
 */
#include "server/LoginThrottle.h"

#include <algorithm>

namespace server {

LoginThrottle::Milliseconds LoginThrottle::afterRefusals(int refusals) const {
    // With a first delay of 500 ms, one refusal gives 500, three give 2000, and six or more 16000,
    // since the shift stops at 5.
    return refusals == 0 ? Milliseconds(0) : firstDelay_ * (1 << std::min(refusals - 1, kMostDoublings));
}

LoginThrottle::Milliseconds LoginThrottle::delayFor(const std::string& user, int refusedOnConnection,
                                                    Clock::time_point now) {
    int refusals = 0;
    {
        std::lock_guard guard(mutex_);
        auto found = records_.find(user);
        if (found != records_.end() && now - found->second.last > kForgetAfter)
            records_.erase(found);
        else if (found != records_.end())
            refusals = found->second.refusals;
    }
    return std::max(afterRefusals(refusals), afterRefusals(refusedOnConnection));
}

void LoginThrottle::refused(const std::string& user, Clock::time_point now) {
    std::lock_guard guard(mutex_);
    // A name already recorded needs no room, so it evicts nobody.
    if (records_.size() >= kMostUsers && !records_.count(user)) {
        // Full: forget what is stale, or else the quietest name.
        std::erase_if(records_, [&](const auto& entry) { return now - entry.second.last > kForgetAfter; });
        if (records_.size() >= kMostUsers)
            records_.erase(std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            }));
    }
    Record& record = records_[user];
    if (now - record.last > kForgetAfter) record.refusals = 0;
    ++record.refusals;
    record.last = now;
}

}  // namespace server
