#include "server/NotificationHub.h"

#include "protocol/Notifications.h"
#include "server/Log.h"
#include "server/WireRecords.h"

#include <stdexcept>

namespace server {

namespace {

// Wire texts never hold a zero byte, so it cannot be part of a name.
std::string directoryText(const DirectoryKey& directory) {
    return directory.project + '\0' + directory.view + '\0' + directory.appendedPath;
}

template <class Notification>
std::vector<std::uint8_t> encoded(Notification notification, const ArchiveChange& change) {
    notification.projectName = change.directory.project;
    notification.viewName = change.directory.view;
    notification.appendedPath = change.directory.appendedPath;
    notification.summary = skinnyLogfileInfo(change.summary);
    return encodeMessage(notification);
}

std::vector<std::uint8_t> notificationOf(const ArchiveChange& change) {
    switch (change.kind) {
        case ArchiveChange::Kind::Created:
            return encoded(ServerNotificationCreateArchive(), change);
        case ArchiveChange::Kind::CheckedIn:
            return encoded(ServerNotificationCheckIn(), change);
        case ArchiveChange::Kind::Locked:
            return encoded(ServerNotificationCheckOut(), change);
        // The summary tells what changed: the lock is gone, or the obsolete
        // flag is set (the archive stays in its directory).
        case ArchiveChange::Kind::Unlocked:
        case ArchiveChange::Kind::ObsoleteChanged:
            return encoded(ServerNotificationArchiveUpdate(), change);
        case ArchiveChange::Kind::Renamed: {
            ServerNotificationRename rename;
            rename.oldShortWorkfileName = change.oldShortWorkfileName;
            return encoded(std::move(rename), change);
        }
    }
    throw std::logic_error("unknown kind of archive change");
}

}  // namespace

void NotificationHub::follow(const DirectoryKey& directory, Follower& follower) {
    std::lock_guard guard(mutex_);
    followers_[directoryText(directory)].insert(&follower);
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
        auto found = followers_.find(directoryText(change.directory));
        if (found == followers_.end()) return;
        auto notification = std::make_shared<const std::vector<std::uint8_t>>(notificationOf(change));
        for (Follower* follower : found->second) follower->notify(notification, after);
    } catch (const std::exception& error) {
        logLine({"cannot send a notification: ", error.what()});
    }
}

}  // namespace server
