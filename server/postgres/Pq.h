// A thin RAII layer over libpq: one connection, statements with bound
// parameters only. The store's texts are byte strings in the clients' code
// page, not in the database's encoding: they are kept as bytea, compared
// and ordered byte by byte, and passed as binary parameters.
#pragma once

#include "server/Errors.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace server::pq {

// The connection text as the log may show it: every setting but the password.
std::string withoutPassword(const std::string& connection);

// The database cannot be reached: refused with libpq's reason, which never
// holds the password.
Refusal unreachable(const std::string& reason);

// A parameter: a number, or a byte string (bytea). Made in place in the
// list a statement is given, never copied.
class Arg {
public:
    template <class Integer>
    requires std::is_integral_v<Integer> Arg(Integer value)
        : owned_(std::to_string(value)), owns_(true), binary_(false) {}
    Arg(std::string_view bytes) : value_(bytes) {}
    Arg(const std::string& bytes) : value_(bytes) {}
    Arg(const char* bytes) : value_(bytes) {}
    static Arg null() { return Arg({}, true); }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;

    std::string_view value() const { return owns_ ? std::string_view(owned_) : value_; }
    bool binary() const { return binary_; }
    bool isNull() const { return null_; }

private:
    Arg(std::string_view value, bool null) : value_(value), null_(null) {}

    std::string owned_;
    std::string_view value_;
    bool owns_ = false;
    bool binary_ = true;
    bool null_ = false;
};

class Result {
public:
    explicit Result(pg_result* result) : result_(result) {}
    ~Result();
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&& other) noexcept {
        std::swap(result_, other.result_);
        return *this;
    }

    int rows() const;
    bool isNull(int row, int column) const;
    // A bytea column's bytes, or another column's text.
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    // A column of runBinary's result, as it came.
    std::string_view bytes(int row, int column) const;

private:
    friend class Connection;
    pg_result* result_;
};

class Connection {
public:
    // Connects; refuses (unreachable) when it cannot within ten seconds, or
    // once the descriptor `stop` (when given) is readable.
    explicit Connection(const std::string& connection, int stop = -1);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement; `$1`, `$2` … are the parameters in order. A
    // failure throws DatabaseError, or the refusal of unreachable once the
    // connection is lost.
    Result run(std::string_view sql, std::initializer_list<Arg> args = {});
    // The same, its columns in binary: for bytes read with Result::bytes.
    Result runBinary(std::string_view sql, std::initializer_list<Arg> args);
    // Sends a statement whose result is not needed: it goes to the database
    // with the next one that is run, in the same round trip, and its
    // failure is that one's.
    void send(std::string_view sql, std::initializer_list<Arg> args = {});
    // Waits for what was sent: its failure thrown here.
    void sync();
    // Several statements without parameters in one round trip; the last
    // one's result.
    Result execute(const char* sql);
    bool lost() const;
    pg_conn* handle() const { return connection_; }
    // The connection's error text without the password.
    std::string error() const;

private:
    Result exec(std::string_view sql, std::initializer_list<Arg> args, int resultFormat);
    // Sends the statement, prepared first when it is new, in the pipeline.
    void sendPrepared(std::string_view sql, std::initializer_list<Arg> args, int resultFormat);
    // Ends the pipeline: the result of its last statement.
    Result collect();
    [[noreturn]] void fail(const std::string& what, const std::string& reason);
    [[noreturn]] void fail(const std::string& what) { fail(what, error()); }

    pg_conn* connection_ = nullptr;
    std::string password_;
    std::unordered_map<std::string, std::string> prepared_;  // statement names by SQL text
    // The results the pipeline owes, in order: a null for a statement's,
    // the SQL text for its preparation's.
    std::vector<const std::string*> owed_;
};

// A transaction on a connection that rolls back unless committed. A null
// `begin`: the caller's first statements begin it, saving a round trip.
class Transaction {
public:
    explicit Transaction(Connection& connection, const char* begin = "BEGIN");
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // With the statements sent before it.
    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};

}  // namespace server::pq
