// The store's users: adding and removing them, and logging in.
#include "server/StoreImpl.h"
#include "server/StoreRules.h"

#include <optional>

namespace server {

// Keeps the user table and answers logins from it. Adding and removing run as one durable write
// each, so a throw inside the operation reaches the caller in place of a result. A login only
// reads, then leaves the verdict to checkLogin.
void SqliteStore::addUser(const std::string& name, const PasswordHash& password) {
    checkUserName(name);
    impl_->writeDurably([&](Changes&) {
        // Looked up in the same write as the insert; as writes are serialised, no other thread can
        // add the name in between.
        if (Statement(impl_->db, "SELECT 1 FROM user WHERE name = ?").bind(1, name).step())
            throw Refusal("User " + inQuotes(name) + " already exists.");
        Statement(impl_->db, "INSERT INTO user (name, salt, hash, iterations) VALUES (?, ?, ?, ?)")
            .bind(1, name)
            .bindBlob(2, password.salt)
            .bindBlob(3, password.hash)
            .bind(4, password.iterations)
            .run();
    });
}

int SqliteStore::removeUser(const std::string& name) {
    int released = 0;
    impl_->writeDurably([&](Changes&) {
        auto& db = impl_->db;
        auto user = userId(db, name);
        Statement(db, "INSERT INTO outside_change (removed_user) VALUES (?)").bind(1, name).run();
        // Its locks go with it (ON DELETE CASCADE); the server tells of each.
        Statement(db,
                  "INSERT INTO outside_change (released_archive) SELECT archive_id FROM archive_lock "
                  "WHERE user_id = ? ORDER BY archive_id")
            .bind(1, user)
            .run();
        // Counts the rows of the insert just above, so three held locks give 3; read after the
        // delete, it would count user rows instead.
        released = db.changes();
        // Must come last: the cascade removes the lock rows that the insert selects from.
        Statement(db, "DELETE FROM user WHERE id = ?").bind(1, user).run();
    });
    return released;
}

void SqliteStore::login(const std::string& name, std::string_view passwordDigest) {
    struct Found {
        std::optional<PasswordHash> stored;
        std::uint32_t costliest = kPasswordIterations;
    };
    auto found = impl_->read([&](Database& db) {
        Found result;
        Statement most(db, "SELECT max(iterations) FROM user");
        // max() over an empty table still yields one row, holding NULL; the default then stays.
        if (most.step() && !most.isNull(0)) result.costliest = static_cast<std::uint32_t>(most.integer(0));
        Statement query(db, "SELECT salt, hash, iterations FROM user WHERE name = ?");
        if (query.bind(1, name).step())
            result.stored = PasswordHash{query.blob(0), query.blob(1), static_cast<std::uint32_t>(query.integer(2))};
        return result;
    });
    // Called once the read is over, so checking holds no read transaction open. An unknown name
    // arrives as an empty stored.
    checkLogin(found.stored, found.costliest, passwordDigest, impl_->hashSlots);
}

}  // namespace server
