// The server's notifications of changes to the archives of registered
// directories, by whoever made them: they keep the caches equal to the
// server's view and touch nothing else.
#include "provider/config/Log.h"
#include "provider/connection/ClientSocket.h"
#include "provider/cache/DirectoryRegistry.h"

namespace {

void store(DirectoryManagerProxy& cache, const SkinnyLogfileInfo& summary) {
    cache.updateArchiveInfo(std::make_shared<const ArchiveRecord>(summary));
}

// The lookup takes no init lock, as the receive thread must not wait for a listing that it has to
// deliver itself. The record found gives the exact name that the root-name table is cleaned by,
// and the pointer held here keeps it alive through its own removal.
void removeIfCached(DirectoryManagerProxy& cache, const std::string& shortWorkfileName) {
    if (ArchiveRecordPtr record = cache.findArchiveInfo(shortWorkfileName)) cache.removeArchiveInfo(*record);
}

}  // namespace

// A null logFormat stores without logging; otherwise the format must take exactly one string, the
// short workfile name. Nothing is logged for a directory without a cache.
void ClientSocket::storeSummary(const char* logFormat, const std::string& projectName, const std::string& viewName,
                                const std::string& appendedPath, const SkinnyLogfileInfo& summary) {
    DirectoryManagerProxy* cache = parts.directories.fetch(projectName, viewName, appendedPath);
    if (!cache) return;
    if (logFormat) logLine(formatText(logFormat, std::string(summary.shortWorkfileName.get()).c_str()));
    store(*cache, summary);
}

void ClientSocket::handleRemove(const ServerNotificationRemove& notification) {
    if (DirectoryManagerProxy* cache = parts.directories.fetch(
            notification.projectName.get(), notification.viewName.get(), notification.appendedPath.get()))
        removeIfCached(*cache, notification.shortWorkfileName.get());
}

void ClientSocket::handleRename(const ServerNotificationRename& notification) {
    DirectoryManagerProxy* cache = parts.directories.fetch(
        notification.projectName.get(), notification.viewName.get(), notification.appendedPath.get());
    if (!cache) return;
    // Removal must come before storing. If "Foo.c" becomes "foo.c", both share one lower-case key,
    // and removing afterwards would drop the new record.
    removeIfCached(*cache, notification.oldShortWorkfileName.get());
    store(*cache, notification.summary);
}

// The two directories are handled independently, since either may have no cache: a move into an
// uncached directory only removes the record, and one out of it only stores.
void ClientSocket::handleMoveFile(const ServerNotificationMoveFile& notification) {
    const std::string& project = notification.projectName.get();
    const std::string& view = notification.viewName.get();
    if (DirectoryManagerProxy* origin = parts.directories.fetch(project, view, notification.originAppendedPath.get()))
        removeIfCached(*origin, notification.shortWorkfileName.get());
    if (DirectoryManagerProxy* destination =
            parts.directories.fetch(project, view, notification.destinationAppendedPath.get()))
        store(*destination, notification.summary);
}
