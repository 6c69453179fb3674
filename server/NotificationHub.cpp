/*
 * Passes each committed change to the followers of its directory in two steps. publish encodes the
 * notification and hands it to each follower through notify, then puts the followers on the
 * senders' waiting lists; a sender thread in send waits for the commit to be durable and calls
 * sendDurable on them. mutex_ guards who follows what, sendersMutex_ the senders' lists. A
 * follower must be forgotten before it is destroyed, since only plain pointers to it are kept.
 */
#include "server/NotificationHub.h"

#include "platform/text.h"
#include "protocol/Notifications.h"
#include "server/Log.h"
#include "server/Store.h"
#include "server/WireRecords.h"

#include <algorithm>
#include <stdexcept>

#include <csignal>
#include <pthread.h>

namespace server {

namespace {

template <class Notification>
Bytes encoded(Notification notification, const ArchiveChange& change, const DirectoryKey& directory) {
    notification.projectName = directory.project;
    notification.viewName = directory.view;
    notification.appendedPath = directory.appendedPath;
    notification.summary = skinnyLogfileInfo(change.summary);
    return encodeMessage(notification);
}

// The notification of the change, for a follower of `directory` as spelt.
Bytes notificationOf(const ArchiveChange& change, const DirectoryKey& directory) {
    switch (change.kind) {
        case ArchiveChange::Kind::Created:
            return encoded(ServerNotificationCreateArchive(), change, directory);
        case ArchiveChange::Kind::CheckedIn:
            return encoded(ServerNotificationCheckIn(), change, directory);
        case ArchiveChange::Kind::Locked:
            return encoded(ServerNotificationCheckOut(), change, directory);
        // The summary tells what changed: the lock is gone, or the obsolete
        // flag is set (the archive stays in its directory).
        case ArchiveChange::Kind::Unlocked:
        case ArchiveChange::Kind::ObsoleteChanged:
            return encoded(ServerNotificationArchiveUpdate(), change, directory);
        case ArchiveChange::Kind::Renamed: {
            ServerNotificationRename rename;
            rename.oldShortWorkfileName = change.oldShortWorkfileName;
            return encoded(std::move(rename), change, directory);
        }
    }
    throw std::logic_error("unknown kind of archive change");
}

}  // namespace

// The clamp also gives one sender where hardware_concurrency answers 0. senders_ gets its final
// size here, so the references the threads hold stay valid.
NotificationHub::NotificationHub(Store& store)
    : store_(store), senders_(std::clamp(std::thread::hardware_concurrency(), 1u, kMostSenders)) {
    // Signals are for the program's own threads: the senders start with all
    // of them blocked.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        for (auto& sender : senders_) sender.thread = std::thread([this, &sender] { send(sender); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        // The destructor does not run when a constructor throws, and destroying a joinable thread
        // would end the program, so those already started are joined here.
        stopSenders();
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

NotificationHub::~NotificationHub() { stopSenders(); }

void NotificationHub::stopSenders() {
    {
        std::lock_guard guard(sendersMutex_);
        stopping_ = true;
        for (auto& sender : senders_) sender.work.notify_one();
    }
    for (auto& sender : senders_)
        if (sender.thread.joinable()) sender.thread.join();
}

void NotificationHub::follow(const DirectoryKey& directory, Follower& follower) {
    std::lock_guard guard(mutex_);
    followers_[keyOf(directory)].insert_or_assign(&follower, directory);
}

// Goes from the map to the lists to the busy sender: once the follower is out of the map, publish
// cannot queue it anew. Must not be called from within notify or sendDurable of the same follower,
// as it would then wait for itself.
void NotificationHub::forget(Follower& follower) {
    {
        std::lock_guard guard(mutex_);
        for (auto entry = followers_.begin(); entry != followers_.end();) {
            entry->second.erase(&follower);
            entry = entry->second.empty() ? followers_.erase(entry) : std::next(entry);
        }
    }
    // No sender has it to send to any more, nor is sending to it.
    std::unique_lock lock(sendersMutex_);
    for (auto& sender : senders_) {
        // Nulled rather than erased, because send walks `taken` with the lock released between
        // followers.
        std::replace(sender.waiting.begin(), sender.waiting.end(), &follower, static_cast<Follower*>(nullptr));
        std::replace(sender.taken.begin(), sender.taken.end(), &follower, static_cast<Follower*>(nullptr));
    }
    auto busyWith = [&](const Sender& sender) { return sender.busy == &follower; };
    sentOne_.wait(lock, [&] { return std::none_of(senders_.begin(), senders_.end(), busyWith); });
}

void NotificationHub::publish(const ArchiveChange& change, CommitNumber after) {
    // The store's observer must not throw.
    try {
        std::lock_guard guard(mutex_);
        auto found = followers_.find(keyOf(change.directory));
        if (found == followers_.end()) return;
        // Encoded once per spelling of the folder.
        std::map<std::string, SharedBytes> bySpelling;
        for (const auto& [follower, directory] : found->second) {
            // The folder's spelling is enough as the key, since all entries under one keyOf share
            // project and view. Followers registered as "Src", "src" and "Src" make two encodings.
            auto& notification = bySpelling[directory.appendedPath];
            if (!notification) notification = std::make_shared<const Bytes>(notificationOf(change, directory));
            follower->notify(notification, after);
        }
        std::lock_guard sending(sendersMutex_);
        std::size_t next = 0;
        for (const auto& entry : found->second) {
            // Dealt out in turn: ten followers on four senders make shares of 3, 3, 2 and 2.
            Sender& sender = senders_[next++ % senders_.size()];
            sender.waiting.push_back(entry.first);
            // Changes come in commit order, so the newest number also covers what already waited.
            sender.after = after;
        }
        for (std::size_t i = 0; i < std::min(next, senders_.size()); ++i) senders_[i].work.notify_one();
    } catch (const std::exception& error) {
        logLine({"cannot send a notification: ", error.what()});
    }
}

void NotificationHub::send(Sender& sender) {
    std::unique_lock lock(sendersMutex_);
    for (;;) {
        sender.work.wait(lock, [&] { return stopping_ || !sender.waiting.empty(); });
        // What waits then is sent by the followers' own threads as they finish.
        if (stopping_) return;
        // Swapped out, so that publish can fill `waiting` while this thread waits for durability
        // without the lock.
        sender.taken.swap(sender.waiting);
        CommitNumber after = sender.after;
        lock.unlock();
        try {
            store_.waitDurable(after);
        } catch (const DatabaseError&) {
            // The followers' own threads find the failure as they wait for it.
        }
        // May be beyond `after`, or short of it when the wait failed.
        CommitNumber durable = store_.durable();
        lock.lock();
        for (Follower*& follower : sender.taken) {
            if (!follower) continue;
            // Moved from the list to `busy` under one hold of the lock, so that forget finds it in
            // one or the other.
            sender.busy = std::exchange(follower, nullptr);
            lock.unlock();
            sender.busy->sendDurable(durable);
            lock.lock();
            sender.busy = nullptr;
            sentOne_.notify_all();
        }
        sender.taken.clear();
    }
}

}  // namespace server
