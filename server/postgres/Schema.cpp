// Making and opening a store in PostgreSQL, and checking it.
#include "server/postgres/PgImpl.h"
#include "server/StoreRules.h"

#include "platform/text.h"

#include <random>

#include <sys/eventfd.h>
#include <unistd.h>

namespace server {

namespace {

// Texts are bytea (see Pq.h); times are seconds since the epoch. The tables
// are those of the SQLite store, with the counter and the changes table that
// order and tell the commits of every server.
constexpr const char* kSchema = R"(
CREATE TABLE zarn_store (schema_version INTEGER NOT NULL);
-- The last commit's number; its row lock orders the writers of all servers.
CREATE TABLE change_counter (last BIGINT NOT NULL);
INSERT INTO change_counter VALUES (0);
CREATE TABLE store_user (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name BYTEA NOT NULL UNIQUE,
    salt BYTEA NOT NULL,
    hash BYTEA NOT NULL,
    iterations BIGINT NOT NULL
);
CREATE TABLE project (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name BYTEA NOT NULL UNIQUE
);
CREATE TABLE project_property (
    project_id BIGINT NOT NULL REFERENCES project(id),
    key BYTEA NOT NULL,
    value BYTEA NOT NULL,
    PRIMARY KEY (project_id, key)
);
CREATE TABLE project_view (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    project_id BIGINT NOT NULL REFERENCES project(id),
    name BYTEA NOT NULL,
    UNIQUE (project_id, name)
);
CREATE TABLE directory (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    view_id BIGINT NOT NULL REFERENCES project_view(id),
    appended_path BYTEA NOT NULL,
    path_key BYTEA NOT NULL,
    UNIQUE (view_id, path_key)
);
CREATE TABLE archive (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    directory_id BIGINT NOT NULL REFERENCES directory(id),
    name_key BYTEA NOT NULL,
    name BYTEA NOT NULL,
    attributes BIGINT NOT NULL,
    owner BYTEA NOT NULL,
    description BYTEA NOT NULL,
    comment_prefix BYTEA NOT NULL,
    obsolete INTEGER NOT NULL DEFAULT 0 CHECK (obsolete IN (0, 1)),
    UNIQUE (directory_id, name_key)
);
CREATE TABLE revision (
    archive_id BIGINT NOT NULL REFERENCES archive(id),
    number INTEGER NOT NULL CHECK (number > 0),
    creator BYTEA NOT NULL,
    checked_in_at BIGINT NOT NULL,
    workfile_time BIGINT NOT NULL,
    description BYTEA NOT NULL,
    digest BYTEA NOT NULL,
    content BYTEA NOT NULL,
    PRIMARY KEY (archive_id, number)
);
-- Uncompressed: a large content is read a piece at a time.
ALTER TABLE revision ALTER COLUMN content SET STORAGE EXTERNAL;
-- Labels are listed in the order they were first applied.
CREATE TABLE label (
    id BIGINT GENERATED ALWAYS AS IDENTITY,
    archive_id BIGINT NOT NULL,
    label BYTEA NOT NULL,
    revision INTEGER NOT NULL,
    PRIMARY KEY (archive_id, label),
    FOREIGN KEY (archive_id, revision) REFERENCES revision(archive_id, number)
);
CREATE TABLE archive_lock (
    archive_id BIGINT PRIMARY KEY REFERENCES archive(id),
    user_id BIGINT NOT NULL REFERENCES store_user(id) ON DELETE CASCADE,
    revision INTEGER NOT NULL,
    workfile_name BYTEA NOT NULL,
    locked_at BIGINT NOT NULL,
    FOREIGN KEY (archive_id, revision) REFERENCES revision(archive_id, number)
);
CREATE INDEX archive_lock_user ON archive_lock(user_id);
-- What each commit changed, in order: a row per change (kind 0 up, as
-- ArchiveChange::Kind), a removed user (kind -2), or a commit that changed
-- no archive (-1). Rows older than an hour are pruned.
CREATE TABLE change_log (
    number BIGINT NOT NULL,
    seq INTEGER NOT NULL,
    origin TEXT NOT NULL,
    kind INTEGER NOT NULL,
    archive_id BIGINT,
    project BYTEA, view BYTEA, appended_path BYTEA, old_name BYTEA, removed_user BYTEA,
    name BYTEA, attributes BIGINT, obsolete INTEGER, revision INTEGER, revision_time BIGINT, digest BYTEA,
    lock_user BYTEA, lock_revision INTEGER, lock_workfile BYTEA, locked_at BIGINT,
    logged_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (number, seq)
);
)";

}  // namespace

// The test for an existing store, the tables and the version row share one transaction. PostgreSQL
// makes tables transactionally, so a failure before the commit leaves nothing half made behind.
void PostgresStore::create(const std::string& connection) {
    pq::Connection db(connection);
    pq::Transaction transaction(db);
    // to_regclass gives null for an unknown table where naming it in a query would be an error and
    // spoil the transaction. Either table alone counts as a store, so a database holding only one
    // of them is refused too.
    auto found = db.run("SELECT to_regclass('zarn_store') IS NOT NULL OR to_regclass('change_counter') IS NOT NULL");
    if (found.integer(0, 0))
        throw Refusal("The database " + pq::withoutPassword(connection) + " already holds a store.");
    // A text of many statements can go to PostgreSQL only without parameters, so the version,
    // which is a parameter, follows in a statement of its own.
    db.execute(kSchema);
    // The single row that opening a store looks for: the constructor of Impl refuses a table with
    // no row or with several.
    db.run("INSERT INTO zarn_store VALUES ($1)", {Store::schemaVersion()});
    transaction.commit();
}

// Joins four numbers from the random device with dashes, as in 12-7-90-3. The dashes keep 1 and 23
// apart from 12 and 3, since the numbers are not padded and the length of the text varies.
std::string PostgresStore::Impl::randomOrigin() {
    std::random_device random;
    std::string text;
    for (int i = 0; i < 4; ++i) text += std::to_string(random()) + (i < 3 ? "-" : "");
    return text;
}

// The shown name and the pool are built from the connection member, so the class must declare it
// before them. The store is checked before the thread starts: a constructor that throws runs no
// destructor, and a std::thread destroyed while still joinable ends the process.
PostgresStore::Impl::Impl(const std::filesystem::path& folder, const ServerConfig& config)
    : connection(config.postgresDatabase()),
      shown(pq::withoutPassword(connection)),
      config(config),
      pool(connection, config.postgresConnections()) {
    {
        // The inner block ends the lease before the thread is started, so opening the store does
        // not hold on to a connection of the pool.
        auto lease = pool.take();
        auto version = (*lease).run("SELECT schema_version FROM zarn_store");
        if (version.rows() != 1)
            throw Refusal("The database " + shown + " of " + folder.string() + " holds no store of this server.");
        // Older and newer versions are refused alike; nothing is converted here.
        if (version.integer(0, 0) != Store::schemaVersion())
            throw Refusal("The database " + shown + " has schema version " + version.text(0, 0) +
                          "; this server reads version " + std::to_string(Store::schemaVersion()) + ".");
        // Begins at the number of the last commit already in the database, which is 0 for a new
        // store, as the schema puts that in the counter.
        handed = static_cast<CommitNumber>((*lease).run("SELECT last FROM change_counter").integer(0, 0));
    }
    // Made before the thread, because the destructor wakes the thread through it. A read of it
    // that finds nothing returns at once instead of blocking, and programs started with exec do
    // not inherit it.
    wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) throw DatabaseError("cannot make an eventfd");
    // Must stay the last step: a throw after it would destroy the running thread without joining
    // it.
    feed = std::thread([this] { listen(); });
}

// The order matters: the flag is set before the wake, so that the woken thread can find it, and
// the descriptor is closed only after the join, when the thread can no longer use it.
PostgresStore::Impl::~Impl() {
    stopping = true;
    std::uint64_t one = 1;
    // An eventfd takes exactly eight bytes and adds them to its counter. The counter stays above
    // zero until it is read, so a wake sent before the thread waits is not lost. The result is
    // dropped, as a destructor has nobody to report it to.
    [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    feed.join();
    ::close(wake);
}

PostgresStore::PostgresStore(const std::filesystem::path& folder, const ServerConfig& config)
    : impl_(std::make_unique<Impl>(folder, config)) {}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
PostgresStore::~PostgresStore() = default;

std::string PostgresStore::description() const { return "PostgreSQL database " + impl_->shown; }

void PostgresStore::backup(const std::filesystem::path&) { throw Refusal(kBackupRefusal); }

// Gathers what it finds instead of stopping at the first problem; an empty list means that none of
// these rules was broken.
std::vector<std::string> PostgresStore::check() {
    return impl_->query([](pq::Connection& db) {
        std::vector<std::string> problems;
        // The database keeps the references itself.
        auto placeOf = [&](std::int64_t archive) {
            // An archive whose place cannot be found is still reported, by its number, as in
            // "archive 17".
            auto place = db.run(kArchivePlace, {archive});
            if (place.rows() == 0) return "archive " + std::to_string(archive);
            return placeText(place.text(0, 0), place.text(0, 1), place.text(0, 2), place.text(0, 3));
        };
        // Each rule's query gives the archive's id in its first column, a row for each breach. An
        // archive that breaks two rules is therefore listed twice.
        for (const auto& [rule, sql] : kSchemaRules) {
            auto broken = db.run(sql);
            for (int row = 0; row < broken.rows(); ++row)
                problems.push_back(placeOf(broken.integer(row, 0)) + ": " + rule);
        }
        using platform::text::lowerCase;
        // Folded here and not in SQL, as the key must match what lowerCase gives, and the
        // database's own folding could differ. The name ReadMe.txt must have the key readme.txt.
        auto archives = db.run("SELECT id, name, name_key FROM archive");
        for (int row = 0; row < archives.rows(); ++row)
            if (lowerCase(archives.text(row, 1)) != archives.text(row, 2))
                problems.push_back(placeOf(archives.integer(row, 0)) + ": its name key is not its folded name");
        // Named by their own path, since placeOf needs an archive and a folder may hold none.
        auto folders = db.run("SELECT appended_path, path_key FROM directory");
        for (int row = 0; row < folders.rows(); ++row)
            if (lowerCase(folders.text(row, 0)) != folders.text(row, 1))
                problems.push_back("folder " + inQuotes(folders.text(row, 0)) + ": its key is not its folded path");
        return problems;
    });
}

}  // namespace server
