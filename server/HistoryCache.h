// The histories of recently used archives, which both stores keep.
#pragma once

#include "server/Store.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

namespace server {

// The histories of recently used archives, as committed: what an archive's
// history is read from instead of a row for each revision. A committed
// revision never changes, so a history longer than the one a read sees
// starts with it.
class HistoryCache {
public:
    SharedHistory find(std::int64_t archive) {
        std::lock_guard guard(mutex_);
        auto found = histories_.find(archive);
        return found == histories_.end() ? nullptr : found->second;
    }

    // Keeps the longer history, or the one of a new archive (whose number
    // may have been that of an archive since removed).
    void keep(std::int64_t archive, SharedHistory history, bool newArchive) {
        std::lock_guard guard(mutex_);
        // Memory that cannot be had only makes the next read slower.
        try {
            auto found = histories_.find(archive);
            if (found == histories_.end()) {
                if (histories_.size() >= kMostArchives) histories_.erase(histories_.begin());
                histories_.emplace(archive, std::move(history));
            } else if (newArchive || found->second->size() < history->size()) {
                found->second = std::move(history);
            }
        } catch (const std::bad_alloc&) {
        }
    }

    // Set before the store serves.
    Store::HeaderEncoder encoder;

private:
    static constexpr std::size_t kMostArchives = 1024;
    std::mutex mutex_;
    std::unordered_map<std::int64_t, SharedHistory> histories_;
};

// The archive's history of `newest` revisions: `cached` when it is that,
// else `cached` extended, or a new one, with the revisions `readAfter(n)`
// gives after revision n, oldest first. A read that began before the
// cache's newest revisions were committed reads the whole history: it is
// rare, and its headers are not the end of the cached ones. So does one of
// a history that keeps no headers.
template <class ReadAfter>
SharedHistory historyFrom(const SharedHistory& cached, int newest, const History::HeaderEncoder& encode,
                          ReadAfter&& readAfter) {
    const auto wanted = static_cast<std::size_t>(newest);
    if (cached && cached->size() == wanted) return cached;
    bool extends = cached && cached->size() < wanted && (!cached->encodedHeaders().empty() || !encode);
    auto history = std::make_shared<History>(extends ? *cached : History());
    std::vector<Revision> added = readAfter(history->size());
    auto& modifiers = history->modifiers;
    for (Revision& revision : added) {
        // Each creator is listed at their first revision.
        auto listed = std::find(modifiers.begin(), modifiers.end(), revision.creator);
        revision.creatorIndex = static_cast<int>(listed - modifiers.begin());
        if (listed == modifiers.end()) modifiers.push_back(revision.creator);
    }
    history->append(added, encode);
    return history;
}

}  // namespace server
