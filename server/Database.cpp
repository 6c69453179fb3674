#include "server/Database.h"

#include <sqlite3.h>

#include <new>

namespace server {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw DatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Database::Database(const std::filesystem::path& file, bool create) {
    // SQLite's memory statistics take one process-wide mutex in every
    // allocation of every connection: with many connections at work that
    // lock is what they wait for. Set before the library first initialises
    // (the first open); nothing here reads the statistics.
    [[maybe_unused]] static const int withoutMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // One connection serves one thread at a time (the store serialises its
    // callers), so SQLite's own connection mutex is not needed.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = "cannot open " + file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

Database::~Database() {
    for (auto& [sql, statements] : idle_)
        for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    sqlite3_close(db_);
}

sqlite3_stmt* Database::take(std::string_view sql, Idle*& idle) {
    auto found = idle_.find(sql);
    if (found == idle_.end()) found = idle_.emplace(sql, Idle()).first;
    idle = &found->second;  // kept through rehashes
    if (!idle->empty()) {
        sqlite3_stmt* statement = idle->back();
        idle->pop_back();
        return statement;
    }
    // A statement of the same text still in use (a nested query) gets one of its own.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK)
        fail(db_, "cannot prepare statement");
    return statement;
}

void Database::giveBack(Idle& idle, sqlite3_stmt* statement) {
    // Resetting ends its read of the database, so that its transaction can end.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    try {
        idle.push_back(statement);
    } catch (const std::bad_alloc&) {
        sqlite3_finalize(statement);
    }
}

void Database::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

int Database::changes() const { return sqlite3_changes(db_); }

void Database::onCommit(std::function<void(int)> hook) {
    onCommit_ = std::move(hook);
    sqlite3_wal_hook(
        db_,
        [](void* database, sqlite3*, const char*, int pages) {
            // Nothing may leave through SQLite; a checkpoint not made now is
            // made after a later commit.
            try {
                static_cast<Database*>(database)->onCommit_(pages);
            } catch (...) {
            }
            return SQLITE_OK;
        },
        this);
}

bool Database::checkpoint() {
    int logged = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    if (rc == SQLITE_BUSY) return false;  // another connection checkpoints
    if (rc != SQLITE_OK) fail(db_, "cannot checkpoint");
    return copied == logged;
}

Database::Blob::Blob(Database& db, const char* table, const char* column, std::int64_t rowid) : db_(db.db_) {
    if (sqlite3_blob_open(db_, "main", table, column, rowid, 0, &blob_) != SQLITE_OK) {
        sqlite3_blob_close(blob_);
        fail(db_, "cannot open blob");
    }
    size_ = static_cast<std::size_t>(sqlite3_blob_bytes(blob_));
}

Database::Blob::~Blob() { sqlite3_blob_close(blob_); }

void Database::Blob::read(std::size_t offset, std::uint8_t* into, std::size_t length) {
    if (length > 0 && sqlite3_blob_read(blob_, into, static_cast<int>(length), static_cast<int>(offset)) != SQLITE_OK)
        fail(db_, "cannot read blob");
}

Bytes Database::readBlob(const char* table, const char* column, std::int64_t rowid) {
    Blob blob(*this, table, column, rowid);
    Bytes bytes(blob.size());
    blob.read(0, bytes.data(), bytes.size());
    return bytes;
}

Statement::Statement(Database& db, std::string_view sql) : db_(db.handle()), stmt_(db.take(sql, idle_)) {}

Statement::~Statement() { Database::giveBack(*idle_, stmt_); }

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "cannot bind parameter");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        fail(db_, "cannot bind parameter");
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    // A zero-length blob, not NULL, for empty contents.
    int rc = bytes.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                           : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_STATIC);
    if (rc != SQLITE_OK) fail(db_, "cannot bind parameter");
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "statement failed");
}

void Statement::run() {
    if (step()) throw DatabaseError("statement returned rows where none were expected");
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
    auto data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? std::string(data, sqlite3_column_bytes(stmt_, column)) : std::string();
}

std::string Statement::blob(int column) const {
    auto data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return data ? std::string(data, sqlite3_column_bytes(stmt_, column)) : std::string();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// Prepared once per connection, as every statement is.
Transaction::Transaction(Database& db, Kind kind) : db_(db) {
    Statement(db_, kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN").run();
}

Transaction::~Transaction() {
    if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    Statement(db_, "COMMIT").run();
    open_ = false;
}

}  // namespace server
