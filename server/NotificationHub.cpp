#include "server/NotificationHub.h"

#include "platform/text.h"
#include "protocol/Notifications.h"
#include "server/Log.h"
#include "server/WireRecords.h"

#include <stdexcept>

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

void NotificationHub::follow(const DirectoryKey& directory, Follower& follower) {
    std::lock_guard guard(mutex_);
    followers_[keyOf(directory)].insert_or_assign(&follower, directory);
}

void NotificationHub::forget(Follower& follower) {
    std::lock_guard guard(mutex_);
    for (auto entry = followers_.begin(); entry != followers_.end();) {
        entry->second.erase(&follower);
        entry = entry->second.empty() ? followers_.erase(entry) : std::next(entry);
    }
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
            auto& notification = bySpelling[directory.appendedPath];
            if (!notification) notification = std::make_shared<const Bytes>(notificationOf(change, directory));
            follower->notify(notification, after);
        }
    } catch (const std::exception& error) {
        logLine({"cannot send a notification: ", error.what()});
    }
}

}  // namespace server
