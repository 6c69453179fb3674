// The store's administration: what the command line does beside a running
// server. Reads and writes go through the store's own connections, whose
// busy time-out waits out the server's commits.
#include "server/store/SqliteStore.h"

#include "platform/text.h"
#include "server/Database.h"
#include "server/StoreLock.h"
#include "server/StoreRules.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>

namespace server {

namespace {

// Every page in one step, all under one read of the source: the copy is the
// store as of that read, commits after it included in neither.
void copyDatabase(Database& from, Database& to) {
    sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!backup) throw DatabaseError(std::string("cannot copy the store: ") + sqlite3_errmsg(to.handle()));
    int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw DatabaseError(std::string("cannot copy the store: ") + sqlite3_errstr(rc));
}

// The settings file, when there is one, as a file of its owner's alone.
void copySettings(const std::filesystem::path& fromFolder, const std::filesystem::path& toFolder) {
    auto from = Store::settingsFile(fromFolder), to = Store::settingsFile(toFolder);
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        if (!std::filesystem::exists(from)) return;
        throw DatabaseError("cannot read " + from.string());
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    createPrivateFile(to);
    std::ofstream out(to, std::ios::binary);
    out << text;
    if (!out.flush()) throw DatabaseError("cannot write " + to.string());
}

// A new folder, or an existing one without a store, made its owner's alone.
void prepareFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    if (std::filesystem::exists(Store::databaseFile(folder)))
        throw Refusal("A store already exists in " + folder.string() + ".");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

// What a copy made in `folder` leaves there, removed when it failed.
void removeCopy(const std::filesystem::path& folder) {
    std::error_code ignored;
    auto file = Store::databaseFile(folder).string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix, ignored);
    std::filesystem::remove(Store::settingsFile(folder), ignored);
}

}  // namespace

void checkUserName(const std::string& name) {
    if (name.size() > limit::kUserName)
        throw Refusal("The user name " + inQuotes(name) + " is longer than " + std::to_string(limit::kUserName) +
                      " bytes, more than an IDE can hold.");
    // Printable in code page 1252, which the IDEs use; a blank or a comma
    // would split the lists of user names that clients are sent. 0xA0 is a
    // blank there, and five codes are no character at all.
    checkName("user name", name, std::string_view(" ,\xA0\x81\x8D\x8F\x90\x9D"));
}

std::vector<std::string> SqliteStore::listUsers() {
    std::vector<std::string> users;
    readWith([&](Database& db) {
        Statement query(db, "SELECT name FROM user ORDER BY name");
        while (query.step()) users.push_back(query.text(0));
    });
    return users;
}

void SqliteStore::setPassword(const std::string& name, const PasswordHash& password) {
    writeWith([&](Database& db) {
        Statement(db, "UPDATE user SET salt = ?, hash = ?, iterations = ? WHERE id = ?")
            .bindBlob(1, password.salt)
            .bindBlob(2, password.hash)
            .bind(3, password.iterations)
            .bind(4, userId(db, name))
            .run();
    });
}

std::map<std::string, std::vector<std::string>> SqliteStore::listViews() {
    std::map<std::string, std::vector<std::string>> views;
    readWith([&](Database& db) {
        Statement query(db,
                        "SELECT p.name, v.name FROM project p JOIN project_view v ON v.project_id = p.id "
                        "ORDER BY p.name, v.id");
        while (query.step()) views[query.text(0)].push_back(query.text(1));
    });
    return views;
}

std::vector<HeldLock> SqliteStore::listLocks(const std::string& project) {
    std::vector<HeldLock> locks;
    readWith([&](Database& db) {
        if (!project.empty()) projectId(db, project);
        Statement query(db,
                        "SELECT p.name, v.name, d.appended_path, a.name, u.name, l.revision, l.workfile_name, "
                        "l.locked_at FROM archive_lock l JOIN archive a ON a.id = l.archive_id "
                        "JOIN directory d ON d.id = a.directory_id JOIN project_view v ON v.id = d.view_id "
                        "JOIN project p ON p.id = v.project_id JOIN user u ON u.id = l.user_id "
                        "WHERE ?1 = '' OR p.name = ?1 ORDER BY p.name, v.name, d.path_key, a.name_key");
        query.bind(1, project);
        while (query.step())
            locks.push_back(HeldLock{{query.text(0), query.text(1), query.text(2)},
                                     query.text(3),
                                     {query.text(4), static_cast<int>(query.integer(5)), query.text(6),
                                      query.integer(7)}});
    });
    return locks;
}

void SqliteStore::backup(const std::filesystem::path& destination) {
    prepareFolder(destination);
    auto file = databaseFile(destination);
    createPrivateFile(file);
    try {
        std::filesystem::path folder;
        {
            Database copy(file, false);
            readWith([&](Database& db) {
                folder = std::filesystem::path(sqlite3_db_filename(db.handle(), "main")).parent_path();
                copyDatabase(db, copy);
            });
            // One file, whatever the store's journal: a backup is copied and moved as it is.
            copy.execute("PRAGMA journal_mode = DELETE");
        }
        copySettings(folder, destination);
    } catch (...) {
        removeCopy(destination);
        throw;
    }
}

void SqliteStore::restore(const std::filesystem::path& backup, const std::filesystem::path& folder) {
    auto source = databaseFile(backup);
    if (!std::filesystem::exists(source)) throw Refusal("No store in " + backup.string() + ".");
    std::filesystem::create_directories(folder);
    // Held until the store is whole: a server started meanwhile is refused.
    StoreLock claim(folder);
    prepareFolder(folder);
    auto file = databaseFile(folder);
    createPrivateFile(file);
    try {
        {
            Database from(source, false);
            Database to(file, false);
            copyDatabase(from, to);
            to.execute("PRAGMA journal_mode = WAL");
        }
        copySettings(backup, folder);
        // Opening it tells a store from another file and brings its schema up to date.
        SqliteStore restored(folder);
        auto problems = restored.check();
        if (!problems.empty())
            throw Refusal("The backup in " + backup.string() + " is damaged: " + problems.front());
    } catch (...) {
        removeCopy(folder);
        throw;
    }
}

std::vector<std::string> SqliteStore::check() {
    std::vector<std::string> problems;
    readWith([&](Database& db) {
        Statement integrity(db, "PRAGMA integrity_check");
        while (integrity.step())
            if (integrity.text(0) != "ok") problems.push_back(integrity.text(0));
        Statement references(db, "PRAGMA foreign_key_check");
        while (references.step())
            problems.push_back("a row of " + references.text(0) + " refers to a missing row of " +
                               references.text(2));
        // The rules the store keeps that no constraint states, each as a
        // query for the archives that break it.
        const std::pair<const char*, const char*> rules[] = {
            {"its revisions are not 1.1 up to its newest without a gap",
             "SELECT a.id FROM archive a LEFT JOIN revision r ON r.archive_id = a.id GROUP BY a.id "
             "HAVING count(r.number) = 0 OR count(r.number) <> max(r.number)"},
            {"a revision's digest is not 20 bytes",
             "SELECT DISTINCT archive_id FROM revision WHERE length(digest) <> 20"},
            {"it is obsolete and locked",
             "SELECT a.id FROM archive a JOIN archive_lock l ON l.archive_id = a.id WHERE a.obsolete = 1"},
        };
        auto placeOf = [&](std::int64_t archive) {
            Statement place(db,
                            "SELECT p.name, v.name, d.appended_path, a.name FROM archive a "
                            "JOIN directory d ON d.id = a.directory_id JOIN project_view v ON v.id = d.view_id "
                            "JOIN project p ON p.id = v.project_id WHERE a.id = ?");
            if (!place.bind(1, archive).step()) return "archive " + std::to_string(archive);
            std::string folder = place.text(2).empty() ? "" : place.text(2) + "\\";
            return place.text(0) + " " + place.text(1) + " " + folder + place.text(3);
        };
        for (const auto& [rule, sql] : rules) {
            Statement broken(db, sql);
            while (broken.step()) problems.push_back(placeOf(broken.integer(0)) + ": " + rule);
        }
        // Names are found by their folded keys.
        using platform::text::lowerCase;
        Statement archives(db, "SELECT id, name, name_key FROM archive");
        while (archives.step())
            if (lowerCase(archives.text(1)) != archives.text(2))
                problems.push_back(placeOf(archives.integer(0)) + ": its name key is not its folded name");
        Statement folders(db, "SELECT appended_path, path_key FROM directory");
        while (folders.step())
            if (lowerCase(folders.text(0)) != folders.text(1))
                problems.push_back("folder " + inQuotes(folders.text(0)) + ": its key is not its folded path");
    });
    return problems;
}

}  // namespace server
