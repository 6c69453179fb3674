// Archives: listing a directory, an archive's information, creating (or
// reviving) one, marking it obsolete, renaming it, and what was changed
// beside the server.
#include "server/StoreImpl.h"
#include "server/StoreRules.h"

#include "platform/text.h"

namespace server {

namespace {

using platform::text::lowerCase;

// The archive must exist. Its row leads to one directory, one view and one project, so the joins
// give a single row and one step is enough.
DirectoryKey directoryOf(Database& db, std::int64_t archive) {
    Statement query(db,
                    "SELECT p.name, v.name, d.appended_path FROM archive a "
                    "JOIN directory d ON d.id = a.directory_id JOIN project_view v ON v.id = d.view_id "
                    "JOIN project p ON p.id = v.project_id WHERE a.id = ?");
    query.bind(1, archive).step();
    return DirectoryKey{query.text(0), query.text(1), query.text(2)};
}

}  // namespace

// Splits the rows of outside_change in two: removed users are returned to the caller, while
// released archives go to the observer as Unlocked changes, in the order of their ids.
std::vector<std::string> SqliteStore::takeOutsideChanges() {
    // Most calls find nothing: a read tells, without the write lock.
    bool any = impl_->read([](Database& db) {
        Statement query(db, "SELECT EXISTS (SELECT 1 FROM outside_change)");
        // EXISTS gives one row whether or not it finds anything, so the value must be read as
        // well.
        return query.step() && query.integer(0) != 0;
    });
    // A row added just after this read is left for the next call.
    if (!any) return {};
    std::vector<std::string> removed;
    // The operation may run on the thread of another writer that commits the whole batch. Filling
    // the local list by reference still works, because write returns only when the operation is
    // done, and throws if it was not kept.
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        {
            // The block ends this query before the DELETE on the same table.
            Statement rows(db, "SELECT removed_user, released_archive FROM outside_change ORDER BY id");
            while (rows.step()) {
                // A row names either a removed user or a released archive; a null in the first
                // column tells which.
                if (!rows.isNull(0)) {
                    removed.push_back(rows.text(0));
                } else {
                    auto archive = rows.integer(1);
                    // The directory and summary are read inside this transaction, so they show the
                    // archive as it stands now.
                    changes.push_back({archive,
                                       {ArchiveChange::Kind::Unlocked, directoryOf(db, archive), {},
                                        summaryOf(db, archive)}});
                }
            }
        }
        // Deleting all rows loses none: SQLite has one writer at a time, so no row can arrive
        // between the query and this line. If the operation fails, the rows come back and its
        // changes are dropped together.
        Statement(db, "DELETE FROM outside_change").run();
        // There is no reply to hand on, and commit skips an empty delivery.
        return Delivery();
    });
    return removed;
}

// The listing is read a second time if a commit is still being handed on or this directory changed
// after the first read began. The reply then gets the number of the latest change among the
// archives listed.
void SqliteStore::listDirectory(const DirectoryKey& directory, const Reply<std::vector<ArchiveSummary>>& reply) {
    impl_->deliverListing(directory, reply);
}

void SqliteStore::archiveInfo(const DirectoryKey& directory, const std::string& shortWorkfileName,
                              const Reply<ArchiveInfo>& reply) {
    // The second function gets the id that the first one found, so it makes the information anew
    // without looking the name up again.
    impl_->readAndDeliver(
        [&](Database& db) {
            auto id = archiveId(db, directory, shortWorkfileName);
            return std::pair(id, infoOf(db, id, impl_->histories));
        },
        [&](Database& db, std::int64_t id, ArchiveInfo& info) { info = infoOf(db, id, impl_->histories); }, reply);
}

namespace {

// A removed (obsolete) archive added again: a new revision with the new
// content after its history, under the name and attributes of the new add.
// An archive that is not removed is refused.
ArchiveInfo revive(Database& db, std::int64_t archive, const std::string& user, const NewArchive& added,
                   std::uint32_t attributes, const PreparedContent& content, HistoryCache& cache,
                   SharedHistory& written) {
    // Taken before the insert, as it decides both the refusal and the number of the new revision.
    auto before = summaryOf(db, archive);
    if (!before.obsoleteFlag)
        throw Refusal("An archive for " + inQuotes(added.shortWorkfileName) + " already exists.");
    insertRevision(db, archive, nextRevision(before), user, added.archiveDescription, added.workfileTimestamp, content);
    // The name key is not written, so the new name must fold to the old key, as README.txt does
    // for an archive first added as readme.txt. Owner, description and comment prefix stay those
    // of the first add; the new description goes to the revision.
    Statement(db, "UPDATE archive SET obsolete = 0, name = ?, attributes = ? WHERE id = ?")
        .bind(1, added.shortWorkfileName)
        .bind(2, attributes)
        .bind(3, archive)
        .run();
    // Read after the update, so the reply shows the revived state. The history comes back through
    // the last argument, for the entry in the changes.
    return infoOf(db, archive, cache, &written);
}

}  // namespace

// Names, lengths, attributes and content are dealt with before the write, so bad input is refused
// without joining the line of writers, and the batch is not held up by that work.
void SqliteStore::createArchive(const DirectoryKey& directory, const std::string& user, NewArchive archive,
                                const Reply<ArchiveInfo>& reply) {
    checkWorkfileName(archive.shortWorkfileName);
    checkLength("folder", directory.appendedPath, limit::kPath);
    checkLength("description", archive.archiveDescription, limit::kComment);
    const auto& config = impl_->config;
    // Must come before the content is moved into PreparedContent below. The argument of value_or
    // is worked out even when the caller gave attributes, so the content is read in either case.
    auto attributes = archive.attributeBits.value_or(
        config.attributesFor(archive.shortWorkfileName, textView(archive.content)));
    auto commentPrefix = config.commentPrefixFor(archive.shortWorkfileName);
    PreparedContent content(std::move(archive.content));
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        userId(db, user);  // acts only for a user the store knows
        auto view = viewId(db, directory);
        // Makes the folder on its first use. A later add that spells it differently, src/Lib after
        // Src/lib, meets the same key and keeps the first spelling.
        Statement(db,
                  "INSERT INTO directory (view_id, appended_path, path_key) VALUES (?, ?, ?) ON CONFLICT DO NOTHING")
            .bind(1, view)
            .bind(2, directory.appendedPath)
            .bind(3, lowerCase(directory.appendedPath))
            .run();
        // Relies on the insert above: the row is there by now, new or old.
        auto folder = *directoryId(db, view, directory.appendedPath);
        // revive throws unless the found archive is obsolete, so an add never replaces a live one.
        if (auto existing = findArchive(db, folder, archive.shortWorkfileName)) {
            SharedHistory history;
            auto info = revive(db, *existing, user, archive, attributes, content, impl_->histories, history);
            changes.push_back(
                {*existing, {ArchiveChange::Kind::Created, directory, {}, info.summary}, std::move(history)});
            return reply(info);
        }
        Statement insert(db,
                         "INSERT INTO archive (directory_id, name_key, name, attributes, owner, description, "
                         "comment_prefix) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id");
        // The step both runs the insert and fetches the new id, which the first revision needs.
        insert.bind(1, folder)
            .bind(2, lowerCase(archive.shortWorkfileName))
            .bind(3, archive.shortWorkfileName)
            .bind(4, attributes)
            .bind(5, user)
            .bind(6, archive.archiveDescription)
            .bind(7, commentPrefix)
            .step();
        auto id = insert.integer(0);
        // A new archive starts at revision 1, which takes the archive's description as its own.
        insertRevision(db, id, 1, user, archive.archiveDescription, archive.workfileTimestamp, content);
        SharedHistory history;
        auto info = infoOf(db, id, impl_->histories, &history);
        changes.push_back({id, {ArchiveChange::Kind::Created, directory, {}, info.summary}, std::move(history)});
        // Only builds the delivery. commit calls it once the transaction is kept, so no client
        // hears of an archive that was then lost.
        return reply(info);
    });
}

void SqliteStore::setObsolete(const DirectoryKey& directory, const std::string& user,
                              const std::string& shortWorkfileName, bool obsolete,
                              const Reply<ArchiveSummary>& reply) {
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        // Looked up inside the write, so no other operation can change the lock between the checks
        // and the update.
        auto [id, uid, before] = targetOf(db, directory, shortWorkfileName, user);
        refuseOthersLock(before, user);
        // An obsolete archive takes no check-in, so the user's lock would only be in the way.
        bool releasesLock = obsolete && before.lock;
        // With nothing to change, the reply is the summary as read and no change is recorded, so
        // the observer is not called. An archive already obsolete that still has the user's lock
        // goes on, to lose the lock.
        if (before.obsoleteFlag == obsolete && !releasesLock) return reply(before);
        // Only the user's own lock can be left here, as another's was refused above. The one
        // ObsoleteChanged entry covers the release too, because its summary no longer has the
        // lock.
        if (releasesLock) dropLock(db, id);
        Statement(db, "UPDATE archive SET obsolete = ? WHERE id = ?").bind(1, obsolete ? 1 : 0).bind(2, id).run();
        auto after = summaryOf(db, id);
        changes.push_back({id, {ArchiveChange::Kind::ObsoleteChanged, directory, {}, after}});
        return reply(after);
    });
}

void SqliteStore::rename(const DirectoryKey& directory, const std::string& user,
                         const std::string& oldShortWorkfileName, const std::string& newShortWorkfileName,
                         const Reply<ArchiveSummary>& reply) {
    checkWorkfileName(newShortWorkfileName);
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto [id, uid, before] = targetOf(db, directory, oldShortWorkfileName, user);
        refuseOthersLock(before, user);
        // Leaving out the archive itself allows a change of case only, readme.txt to ReadMe.txt,
        // whose key stays the same. Obsolete archives are not left out, so they keep their names
        // taken.
        Statement taken(db,
                        "SELECT 1 FROM archive WHERE directory_id = (SELECT directory_id FROM archive WHERE id = ?) "
                        "AND name_key = ? AND id <> ?");
        if (taken.bind(1, id).bind(2, lowerCase(newShortWorkfileName)).bind(3, id).step())
            throw Refusal("An archive for " + inQuotes(newShortWorkfileName) + " already exists.");
        // Name and key must change together, or the key would no longer be the folded name.
        Statement(db, "UPDATE archive SET name = ?, name_key = ? WHERE id = ?")
            .bind(1, newShortWorkfileName)
            .bind(2, lowerCase(newShortWorkfileName))
            .bind(3, id)
            .run();
        // The lock names the workfile by its full name; it follows the rename.
        if (auto renamed = renamedLockWorkfile(before, newShortWorkfileName))
            Statement(db, "UPDATE archive_lock SET workfile_name = ? WHERE archive_id = ?")
                .bind(1, *renamed)
                .bind(2, id)
                .run();
        // Read after both updates, so it holds the new name and the lock's new workfile name.
        auto after = summaryOf(db, id);
        // The old name is the stored spelling, not the one the caller typed.
        changes.push_back({id, {ArchiveChange::Kind::Renamed, directory, before.shortWorkfileName, after}});
        return reply(after);
    });
}

}  // namespace server
