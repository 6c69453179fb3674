#include "server/LoginThrottle.h"

#include <algorithm>

namespace server {

LoginThrottle::Milliseconds LoginThrottle::delayFor(const std::string& address, Clock::time_point now) {
    std::lock_guard guard(mutex_);
    auto found = records_.find(address);
    if (found == records_.end() || found->second.refusals == 0) return Milliseconds(0);
    if (now - found->second.last > kForgetAfter) {
        records_.erase(found);
        return Milliseconds(0);
    }
    return firstDelay_ * (1 << std::min(found->second.refusals - 1, kMostDoublings));
}

void LoginThrottle::refused(const std::string& address, Clock::time_point now) {
    std::lock_guard guard(mutex_);
    if (records_.size() >= kMostAddresses && !records_.count(address)) {
        // Full: forget what is stale, or else the quietest address.
        std::erase_if(records_, [&](const auto& entry) { return now - entry.second.last > kForgetAfter; });
        if (records_.size() >= kMostAddresses)
            records_.erase(std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            }));
    }
    Record& record = records_[address];
    if (now - record.last > kForgetAfter) record.refusals = 0;
    ++record.refusals;
    record.last = now;
}

}  // namespace server
