// Making and opening a store: its schema, the upgrades of older ones and
// the settings of every connection.
#include "server/StoreImpl.h"
#include "server/StoreRules.h"

#include "platform/text.h"

namespace server {

namespace {

// "ZARN": tells a store from any other SQLite file.
constexpr std::int64_t kApplicationId = 0x5A41524E;
constexpr std::int64_t kSchemaVersion = 3;

constexpr const char* kSchemaOfVersion1 = R"(
CREATE TABLE user (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    salt BLOB NOT NULL,
    hash BLOB NOT NULL,
    iterations INTEGER NOT NULL
);
CREATE TABLE project (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE project_property (
    project_id INTEGER NOT NULL REFERENCES project(id),
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (project_id, key)
);
CREATE TABLE project_view (
    id INTEGER PRIMARY KEY,
    project_id INTEGER NOT NULL REFERENCES project(id),
    name TEXT NOT NULL,
    UNIQUE (project_id, name)
);
CREATE TABLE directory (
    id INTEGER PRIMARY KEY,
    view_id INTEGER NOT NULL REFERENCES project_view(id),
    appended_path TEXT NOT NULL,
    UNIQUE (view_id, appended_path)
);
CREATE TABLE archive (
    id INTEGER PRIMARY KEY,
    directory_id INTEGER NOT NULL REFERENCES directory(id),
    name_key TEXT NOT NULL,
    name TEXT NOT NULL,
    attributes INTEGER NOT NULL,
    owner TEXT NOT NULL,
    description TEXT NOT NULL,
    comment_prefix TEXT NOT NULL,
    obsolete INTEGER NOT NULL DEFAULT 0 CHECK (obsolete IN (0, 1)),
    UNIQUE (directory_id, name_key)
);
-- The content comes last, so that reading the other columns never reads it.
CREATE TABLE revision (
    archive_id INTEGER NOT NULL REFERENCES archive(id),
    number INTEGER NOT NULL CHECK (number > 0),
    creator TEXT NOT NULL,
    checked_in_at INTEGER NOT NULL,
    workfile_time INTEGER NOT NULL,
    description TEXT NOT NULL,
    digest BLOB NOT NULL,
    content BLOB NOT NULL,
    PRIMARY KEY (archive_id, number)
);
CREATE TABLE label (
    archive_id INTEGER NOT NULL,
    label TEXT NOT NULL,
    revision INTEGER NOT NULL,
    PRIMARY KEY (archive_id, label),
    FOREIGN KEY (archive_id, revision) REFERENCES revision(archive_id, number)
);
-- At most one lock per archive; a removed user's locks go with the user.
CREATE TABLE archive_lock (
    archive_id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES user(id) ON DELETE CASCADE,
    revision INTEGER NOT NULL,
    workfile_name TEXT NOT NULL,
    locked_at INTEGER NOT NULL,
    FOREIGN KEY (archive_id, revision) REFERENCES revision(archive_id, number)
);
CREATE INDEX archive_lock_user ON archive_lock(user_id);
)";

// What version 2 adds to a store of version 1, which a new store gets too.
// Folders are matched ignoring letter case, as Windows clients see them: by
// a key of their folded path (filled in by upgradeFromVersion1); archive
// name keys fold code page 1252 letters too.
constexpr const char* kFromVersion1 = R"(
ALTER TABLE directory ADD COLUMN path_key TEXT NOT NULL DEFAULT '';
-- What another process (the command line) changed that a running server has
-- to act on: the sessions of a removed user end, and the followers of an
-- archive whose lock was released hear of it. The server takes the rows.
CREATE TABLE outside_change (
    id INTEGER PRIMARY KEY,
    removed_user TEXT,
    released_archive INTEGER
);
)";

// What version 3 adds to a store of version 2, which a new store gets too:
// an archive's history read from an index of the revision headers alone.
// The table's rows hold each revision's content inline, so that reading the
// headers from them read a page or more per revision.
constexpr const char* kFromVersion2 = R"(
CREATE INDEX revision_history ON revision (archive_id, number, creator, checked_in_at, workfile_time, description);
)";

using platform::text::lowerCase;

// Per connection. A commit does not wait for the write-ahead log to reach
// the disk (NORMAL): the store flushes the log itself, outside the write
// lock, and nothing tells of a commit before that flush (Impl::sync). SQLite
// still flushes the log before each checkpoint and the database after it.
constexpr const char* kConnectionSettings =
    "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA busy_timeout = 10000;";

}  // namespace

// A connection for reads beside the writer's.
std::unique_ptr<Database> openReadConnection(const std::filesystem::path& file) {
    auto connection = std::make_unique<Database>(file, false);
    connection->execute(kConnectionSettings);
    return connection;
}

// The keys version 1 did not have, or folded ASCII letters only in. Two
// folders or archives whose names differ only in letter case cannot both
// stay: the upgrade fails, naming them, and the store stays as it was.
void upgradeFromVersion1(Database& db) {
    db.execute(kFromVersion1);
    auto fold = [&](const char* select, const char* update) {
        std::vector<std::pair<std::int64_t, std::string>> rows;
        Statement query(db, select);
        while (query.step()) rows.emplace_back(query.integer(0), lowerCase(query.text(1)));
        for (const auto& [id, key] : rows) Statement(db, update).bind(1, key).bind(2, id).run();
    };
    fold("SELECT id, appended_path FROM directory", "UPDATE directory SET path_key = ? WHERE id = ?");
    try {
        db.execute("CREATE UNIQUE INDEX directory_key ON directory (view_id, path_key)");
        fold("SELECT id, name FROM archive", "UPDATE archive SET name_key = ? WHERE id = ?");
    } catch (const DatabaseError& error) {
        throw Refusal(std::string("Cannot bring the store up to date: two folders or two files of one folder differ "
                                  "only in letter case; rename one of them with the server that made the store first (") +
                      error.what() + ").");
    }
}

SqliteStore::Impl::Impl(const std::filesystem::path& folder)
    : file(databaseFile(folder)), db(file, false), config(ServerConfig::load(settingsFile(folder))) {
    idleReaders.reserve(kMaxReaders);
    db.execute(kConnectionSettings);
    Statement application(db, "PRAGMA application_id");
    Statement version(db, "PRAGMA user_version");
    if (!application.step() || application.integer(0) != kApplicationId)
        throw Refusal(databaseFile(folder).string() + " is not a store of this server.");
    auto found = version.step() ? version.integer(0) : 0;
    if (found >= 1 && found < kSchemaVersion) {
        Transaction transaction(db, Transaction::Kind::Write);
        if (found == 1) upgradeFromVersion1(db);
        db.execute(kFromVersion2);
        db.execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        transaction.commit();
    } else if (found != kSchemaVersion) {
        throw Refusal(databaseFile(folder).string() + " has schema version " + std::to_string(found) +
                      "; this server reads versions 1 to " + std::to_string(kSchemaVersion) + ".");
    }
    checkpointConnection = openReadConnection(file);
    db.onCommit([this](int pages) { logged(pages); });
    syncer = std::thread([this] { syncInOrder(); });
    checkpointer = std::thread([this] { checkpointInTurn(); });
}

SqliteStore::Impl::~Impl() {
    {
        std::lock_guard guard(syncMutex);
        stopping = true;
    }
    syncWanted.notify_all();
    checkpointWanted.notify_all();
    syncer.join();
    checkpointer.join();
}

int Store::schemaVersion() { return static_cast<int>(kSchemaVersion); }

void SqliteStore::create(const std::filesystem::path& folder) {
    auto file = databaseFile(folder);
    try {
        // SQLite gives the log and shared-memory files the database's permissions.
        createPrivateFile(file);
        Database db(file, true);
        db.execute("PRAGMA journal_mode = WAL");
        db.execute(kConnectionSettings);
        Transaction transaction(db, Transaction::Kind::Write);
        db.execute(kSchemaOfVersion1);
        upgradeFromVersion1(db);
        db.execute(kFromVersion2);
        db.execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        db.execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        transaction.commit();
    } catch (...) {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
        throw;
    }
}

SqliteStore::SqliteStore(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(databaseFile(folder))) throw Refusal("No store in " + folder.string() + ".");
    impl_ = std::make_unique<Impl>(folder);
}

SqliteStore::~SqliteStore() = default;

std::string SqliteStore::description() const { return impl_->file.string(); }

}  // namespace server
