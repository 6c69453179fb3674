// Locking and unlocking archives.
#include "server/StoreImpl.h"
#include "server/StoreRules.h"

namespace server {

// An archive has at most one lock, so a second one overwrites every field of the first, whoever
// holds it. Callers must refuse another user's lock beforehand, as lock does.
void putLock(Database& db, std::int64_t archive, std::int64_t user, const Lock& lock) {
    Statement upsert(db,
                     "INSERT INTO archive_lock (archive_id, user_id, revision, workfile_name, locked_at) "
                     "VALUES (?, ?, ?, ?, ?) ON CONFLICT (archive_id) DO UPDATE SET user_id = excluded.user_id, "
                     "revision = excluded.revision, workfile_name = excluded.workfile_name, "
                     "locked_at = excluded.locked_at");
    upsert.bind(1, archive).bind(2, user).bind(3, lock.revision).bind(4, lock.lockedWorkfileName);
    upsert.bind(5, lock.lockedAt).run();
}

// Deleting where there is no lock changes nothing and is no error; unlock tests for that case
// itself.
void dropLock(Database& db, std::int64_t archive) {
    Statement(db, "DELETE FROM archive_lock WHERE archive_id = ?").bind(1, archive).run();
}

void SqliteStore::lock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                       const std::string& revisionString, const std::string& fullWorkfileName,
                       const Reply<ArchiveSummary>& reply) {
    checkLength("workfile name", fullWorkfileName, limit::kPath);
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        // The checks and the new lock belong to one write operation, so two users cannot both find
        // the archive free.
        auto [id, uid, before] = targetOf(db, directory, shortWorkfileName, user);
        refuseObsolete(before);
        refuseOthersLock(before, user);
        // What the summary reads after the change, known without reading it.
        auto after = before;
        int revision = resolve(db, id, before, RevisionChoice{false, revisionString});
        // The same value goes to the table and to the reply, with the clock read once, so both
        // show the same time. A user who locks again moves the lock to the revision now chosen.
        after.lock = Lock{user, revision, fullWorkfileName, now()};
        putLock(db, id, uid, *after.lock);
        changes.push_back({id, {ArchiveChange::Kind::Locked, directory, {}, after}});
        return reply(after);
    });
}

void SqliteStore::unlock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                         const Reply<ArchiveSummary>& reply) {
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto [id, uid, before] = targetOf(db, directory, shortWorkfileName, user);
        // Unlike lock, this does not refuse an obsolete archive.
        if (!before.lock) throw Refusal(inQuotes(before.shortWorkfileName) + " is not locked.");
        refuseOthersLock(before, user);
        dropLock(db, id);
        // Only the lock row was deleted, so the earlier summary without its lock is the state
        // after the change.
        auto after = before;
        after.lock.reset();
        changes.push_back({id, {ArchiveChange::Kind::Unlocked, directory, {}, after}});
        return reply(after);
    });
}

}  // namespace server
