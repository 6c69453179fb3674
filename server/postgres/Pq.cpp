/*
 * Connects to PostgreSQL through libpq within a time limit, runs statements with bound parameters,
 * and turns failures into exceptions built from libpq's messages with the password taken out. A
 * plain run prepares each SQL text once per connection, then executes it by name. Statements given
 * to send go into libpq's pipeline instead, and owed_ notes the results they will yield; the next
 * run, execute, sync or commit ends the pipeline in collect, which reads the results in that same
 * order. A Transaction sends its ROLLBACK through the same connection unless commit was called.
 */
#include "server/postgres/Pq.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace server::pq {

namespace {

// The value as a keyword string holds it: quoted, with its quotes and
// backslashes escaped.
std::string quoted(std::string_view value) {
    // For example, it's becomes 'it\'s', quotes included.
    std::string text = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') text += '\\';
        text += c;
    }
    return text + "'";
}

// libpq's messages end in a line feed, and may span lines: one line, its
// blanks and line ends each one blank.
std::string oneLine(std::string_view text) {
    // Leading and trailing blanks go too: a line feed, "a", a line feed, a tab, "b" and a line
    // feed give "a b".
    std::string line;
    for (char c : text) {
        bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    if (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Empty when the text cannot be parsed or sets no password; hidden then leaves messages as they
// are.
std::string passwordOf(const std::string& connection) {
    std::string password;
    if (PQconninfoOption* options = PQconninfoParse(connection.c_str(), nullptr)) {
        for (auto* option = options; option->keyword; ++option)
            if (option->val && std::string_view(option->keyword) == "password") password = option->val;
        PQconninfoFree(options);
    }
    return password;
}

// A text with every occurrence of the password taken out.
std::string hidden(std::string text, const std::string& password) {
    // An empty password would be found at every position, and the loop below would never end.
    if (password.empty()) return text;
    for (auto at = text.find(password); at != std::string::npos; at = text.find(password, at))
        text.replace(at, password.size(), "****");
    return text;
}

}  // namespace

// Options that were not set have a null value and are skipped, so "host=db password=x" is shown as
// host='db'. The password is matched by its keyword, after libpq has parsed the text.
std::string withoutPassword(const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    if (!options) {
        // Copied into a string before libpq's buffer is freed.
        std::string reason = error ? oneLine(error) : "out of memory";
        PQfreemem(error);
        return "an unreadable connection text (" + reason + ")";
    }
    std::string text;
    for (auto* option = options; option->keyword; ++option) {
        if (!option->val || std::string_view(option->keyword) == "password") continue;
        if (!text.empty()) text += ' ';
        text += std::string(option->keyword) + "=" + quoted(option->val);
    }
    PQconninfoFree(options);
    return text;
}

Refusal unreachable(const std::string& reason) { return Refusal("the store's database cannot be reached: " + reason); }

// PQclear accepts null, which is what a moved-from Result holds.
Result::~Result() { PQclear(result_); }

int Result::rows() const { return PQntuples(result_); }

bool Result::isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

// For results in text format, as run gives them: a bytea then arrives escaped (\x6162 for "ab")
// and is decoded here. Columns of runBinary's results are read with bytes instead.
std::string Result::text(int row, int column) const {
    const char* value = PQgetvalue(result_, row, column);
    constexpr Oid kBytea = 17;
    if (PQftype(result_, column) != kBytea)
        return std::string(value, static_cast<std::size_t>(PQgetlength(result_, row, column)));
    std::size_t length = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &length);
    if (!bytes) throw DatabaseError("out of memory for a bytea value");
    std::string text(reinterpret_cast<const char*>(bytes), length);
    PQfreemem(bytes);
    return text;
}

// A boolean gives 1 or 0. A NULL arrives as an empty text, on which stoll throws, so a column that
// may be null needs isNull first.
std::int64_t Result::integer(int row, int column) const {
    const char* text = PQgetvalue(result_, row, column);
    if (*text == 't' || *text == 'f') return *text == 't';  // a boolean
    return std::stoll(text);
}

Connection::Connection(const std::string& connection, int stop) : password_(passwordOf(connection)) {
    const char* keywords[] = {"dbname", nullptr};
    const char* values[] = {connection.c_str(), nullptr};
    // The last argument lets dbname hold a whole connection text, which libpq expands into its
    // settings.
    connection_ = PQconnectStartParams(keywords, values, 1);
    if (!connection_) throw unreachable("out of memory");
    // A constructor that throws never gets its destructor run, so the connection is closed here.
    // The reason is already a string of its own, not libpq's buffer, and outlives PQfinish.
    auto giveUp = [&](const std::string& reason) {
        PQfinish(connection_);
        throw unreachable(reason);
    };
    // A database that does not answer is given up on soon, as is the
    // attempt of a server that stops.
    constexpr auto kPatience = std::chrono::seconds(10);
    // One deadline for the whole attempt, not for each step of it.
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    // libpq asks that the first wait be for writing, before PQconnectPoll is called at all.
    for (auto status = PGRES_POLLING_WRITING; status != PGRES_POLLING_OK; status = PQconnectPoll(connection_)) {
        if (status == PGRES_POLLING_FAILED || PQstatus(connection_) == CONNECTION_BAD) giveUp(error());
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would wait without end.
        if (left.count() <= 0) giveUp("no answer within " + std::to_string(kPatience.count()) + " seconds");
        // The socket is asked for in each round, since libpq may change it between steps, as when
        // it tries another host.
        pollfd ready[] = {
            {PQsocket(connection_), static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0},
            {stop, POLLIN, 0}};
        ::poll(ready, stop < 0 ? 1 : 2, static_cast<int>(left.count()));
        // The revents start at zero, so a poll that times out or is interrupted just leads to
        // another round.
        if (stop >= 0 && (ready[1].revents & POLLIN)) giveUp("the server stops");
    }
    // Notices (e.g. of IF NOT EXISTS) are not the server's to print.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
}

Connection::~Connection() { PQfinish(connection_); }

// Tells what libpq has noticed so far: a broken connection shows only after a call on it has
// failed.
bool Connection::lost() const { return PQstatus(connection_) != CONNECTION_OK; }

std::string Connection::error() const { return hidden(oneLine(PQerrorMessage(connection_)), password_); }

// A lost connection takes precedence: the caller then gets the unreachable refusal, and `what` and
// `reason` are dropped.
void Connection::fail(const std::string& what, const std::string& reason) {
    if (lost()) throw unreachable(error());
    throw DatabaseError(what + ": " + reason);
}

// A view into the result's own memory, valid only as long as this Result holds it.
std::string_view Result::bytes(int row, int column) const {
    return {PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column))};
}

Result Connection::run(std::string_view sql, std::initializer_list<Arg> args) { return exec(sql, args, 0); }

Result Connection::runBinary(std::string_view sql, std::initializer_list<Arg> args) { return exec(sql, args, 1); }

namespace {

// The arrays libpq takes, in the order of $1, $2 and so on. They point into the Args without
// copying, so the Args must outlive the call; numbers go as text (format 0), byte strings as
// binary (format 1).
struct Parameters {
    explicit Parameters(std::initializer_list<Arg> args) {
        for (const Arg& arg : args) {
            // A null pointer is SQL's NULL: an empty value (whose data may be null) points somewhere.
            values.push_back(arg.isNull() ? nullptr : arg.value().empty() ? "" : arg.value().data());
            lengths.push_back(static_cast<int>(arg.value().size()));
            formats.push_back(arg.binary() ? 1 : 0);
        }
    }
    int count() const { return static_cast<int>(values.size()); }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
};

}  // namespace

Result Connection::exec(std::string_view sql, std::initializer_list<Arg> args, int resultFormat) {
    // libpq refuses its blocking calls in pipeline mode, so once something was sent this statement
    // joins the pipeline and its result comes from collect.
    if (!owed_.empty()) {
        sendPrepared(sql, args, resultFormat);
        return collect();
    }
    Parameters parameters(args);
    // Each SQL text is prepared once per connection, under a name of its own.
    auto [named, fresh] = prepared_.try_emplace(std::string(sql), "s" + std::to_string(prepared_.size()));
    const char* name = named->second.c_str();
    if (fresh) {
        Result prepared(PQprepare(connection_, name, named->first.c_str(), parameters.count(), nullptr));
        if (PQresultStatus(prepared.result_) != PGRES_COMMAND_OK) {
            // Forgotten, so that a later run prepares it again instead of naming a statement the
            // database does not have.
            prepared_.erase(named);
            fail("the statement cannot be prepared");
        }
    }
    Result result(PQexecPrepared(connection_, name, parameters.count(), parameters.values.data(),
                                 parameters.lengths.data(), parameters.formats.data(), resultFormat));
    auto status = PQresultStatus(result.result_);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail("the statement failed");
    return result;
}

void Connection::send(std::string_view sql, std::initializer_list<Arg> args) {
    // Only the first statement sent enters pipeline mode; owed_ is non-empty for those after it.
    if (owed_.empty() && !PQenterPipelineMode(connection_)) fail("the statement cannot be sent");
    sendPrepared(sql, args, 0);
}

// Adds one entry to owed_ for each result to come: two for a new SQL text, one for a known one.
// libpq copies the parameters into its own buffer, so they may go when this returns.
void Connection::sendPrepared(std::string_view sql, std::initializer_list<Arg> args, int resultFormat) {
    Parameters parameters(args);
    auto [named, fresh] = prepared_.try_emplace(std::string(sql), "s" + std::to_string(prepared_.size()));
    const char* name = named->second.c_str();
    if (fresh) {
        if (!PQsendPrepare(connection_, name, named->first.c_str(), parameters.count(), nullptr)) {
            prepared_.erase(named);
            fail("the statement cannot be prepared");
        }
        // Points at the map's key, which stays in place when the map grows.
        owed_.push_back(&named->first);
    }
    if (!PQsendQueryPrepared(connection_, name, parameters.count(), parameters.values.data(),
                             parameters.lengths.data(), parameters.formats.data(), resultFormat))
        fail("the statement cannot be sent");
    owed_.push_back(nullptr);
}

void Connection::sync() {
    if (!owed_.empty()) collect();
}

Result Connection::collect() {
    // Emptied first, so that later statements do not count these results as still due. A new
    // statement sent and a known one run after it leave three entries: the preparation, its
    // statement, and the one run.
    auto owed = std::exchange(owed_, {});
    if (!PQpipelineSync(connection_)) fail("the statements cannot be sent");
    Result last(nullptr);
    std::string failure;
    // Every result is read even after a failure, since the pipeline can be left only once it is
    // drained; the first failure's message is the one kept.
    for (const std::string* preparation : owed) {
        Result result(PQgetResult(connection_));
        if (!result.result_) fail("the statements' results did not come");
        auto status = PQresultStatus(result.result_);
        // After a failure the rest are not run (PGRES_PIPELINE_ABORTED).
        if (status == PGRES_FATAL_ERROR && failure.empty())
            failure = hidden(oneLine(PQresultErrorMessage(result.result_)), password_);
        // A preparation that failed or was skipped does not exist in the database, so its name
        // must not be used again as if it did.
        if (preparation && status != PGRES_COMMAND_OK) prepared_.erase(*preparation);
        while (PGresult* end = PQgetResult(connection_)) PQclear(end);
        last = std::move(result);
    }
    // The sync point's own result follows the last statement's, with no null after it.
    Result synced(PQgetResult(connection_));
    if (!synced.result_ || PQresultStatus(synced.result_) != PGRES_PIPELINE_SYNC)
        fail("the statements' results did not come");
    if (!PQexitPipelineMode(connection_)) fail("the statements' results did not come");
    // Thrown only now, with pipeline mode left, so the connection can take further statements.
    if (!failure.empty()) fail("the statement failed", failure);
    return last;
}

Result Connection::execute(const char* sql) {
    // PQexec is not allowed in pipeline mode; a failure of what was sent is thrown here, before
    // `sql` runs.
    sync();
    Result result(PQexec(connection_, sql));
    auto status = PQresultStatus(result.result_);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail("the statement failed");
    return result;
}

Transaction::Transaction(Connection& connection, const char* begin) : connection_(connection) {
    if (begin) connection_.execute(begin);
}

Transaction::~Transaction() {
    if (!open_ || connection_.lost()) return;
    // An exception leaving a destructor would end the process, so none gets out.
    try {
        connection_.execute("ROLLBACK");
    } catch (...) {
        // The connection is lost: the database rolls the transaction back.
    }
}

void Transaction::commit() {
    open_ = false;
    // run rather than execute, which would first wait for what was sent: COMMIT shares the round
    // trip of those statements, and a failure of one of them is thrown here.
    connection_.run("COMMIT");
}

}  // namespace server::pq
