// A thin RAII layer over one SQLite connection: statements with bound
// parameters only, and transactions that roll back unless committed.
#pragma once

#include "server/Errors.h"
#include "server/Model.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

namespace server {

class Database {
public:
    // Opens the file; creates it only when `create` is set.
    Database(const std::filesystem::path& file, bool create);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs SQL text without parameters (pragmas, the schema).
    void execute(const char* sql);
    // A blob opened for reading in pieces; it holds a read transaction of
    // this connection while it is open.
    class Blob {
    public:
        Blob(Database& db, const char* table, const char* column, std::int64_t rowid);
        ~Blob();
        Blob(const Blob&) = delete;
        Blob& operator=(const Blob&) = delete;

        std::size_t size() const { return size_; }
        // Straight into the buffer: a content is not first put together in
        // SQLite's memory.
        void read(std::size_t offset, std::uint8_t* into, std::size_t length);

    private:
        sqlite3* db_;
        sqlite3_blob* blob_ = nullptr;
        std::size_t size_ = 0;
    };
    // A whole blob, read into a buffer of its size.
    Bytes readBlob(const char* table, const char* column, std::int64_t rowid);
    sqlite3* handle() const { return db_; }
    // Rows the last statement inserted, changed or deleted.
    int changes() const;
    // Called after each commit with the pages the write-ahead log holds,
    // instead of SQLite's own checkpoint then. It may checkpoint.
    void onCommit(std::function<void(int)> hook);
    // Copies into the database the log's pages that no read still needs;
    // neither waits for the writer nor holds it up. False when the log is
    // not copied to its end.
    bool checkpoint();

private:
    friend class Statement;
    // Preparing a statement costs more than running most of them, so the
    // statements of each SQL text are kept for the next use. A statement
    // goes back to the list it came from, found once by its text.
    using Idle = std::vector<sqlite3_stmt*>;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    sqlite3_stmt* take(std::string_view sql, Idle*& idle);
    static void giveBack(Idle& idle, sqlite3_stmt* statement);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Idle, TextHash, std::equal_to<>> idle_;
    std::function<void(int)> onCommit_;
};

class Statement {
public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, in the order of the '?' in the SQL.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    // Not copied: the bytes must stay until the statement has run.
    Statement& bindBlob(int index, std::string_view bytes);

    // One row further; false when there are no more. Errors throw, so a
    // constraint that a statement violates surfaces as DatabaseError.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::string blob(int column) const;
    bool isNull(int column) const;

private:
    Database::Idle* idle_ = nullptr;  // where it goes back
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Transaction {
public:
    enum class Kind { Read, Write };
    // A write transaction takes the write lock at once (BEGIN IMMEDIATE), so
    // that it never fails halfway for want of it.
    Transaction(Database& db, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& db_;
    bool open_ = true;
};

}  // namespace server
