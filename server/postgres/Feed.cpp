// How the PostgreSQL store's operations run: the pool of connections, the
// writes ordered by the counter, the reads, and the feed that hands every
// server's commits on in order.
#include "server/postgres/PgImpl.h"

#include "server/Log.h"

#include <libpq-fe.h>

#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace server {

namespace {

constexpr const char* kChannel = "zarn_changes";
const std::string kNotify = std::string("NOTIFY ") + kChannel;
// How long the feed waits before it tries the database again, and at most
// between two looks at the changes table (a notification lost with its
// connection is made up for).
constexpr int kRetryMilliseconds = 500;
constexpr int kLookMilliseconds = 5000;
// Rows of the changes table older than this are pruned, every so many commits.
constexpr const char* kKept = "1 hour";
constexpr CommitNumber kPruneEvery = 1000;

constexpr const char* kChangeColumns =
    "number, seq, origin, kind, archive_id, project, view, appended_path, old_name, removed_user, name, attributes, "
    "obsolete, revision, revision_time, digest, lock_user, lock_revision, lock_workfile, locked_at";

void recordChange(pq::Connection& db, CommitNumber number, int seq, const std::string& origin, std::int64_t archive,
            const ArchiveChange& change) {
    const auto& s = change.summary;
    db.send(
        std::string("INSERT INTO change_log (") + kChangeColumns +
            ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, NULL, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19)",
        {number, seq, origin, static_cast<int>(change.kind), archive, change.directory.project, change.directory.view,
         change.directory.appendedPath, change.oldShortWorkfileName, s.shortWorkfileName, s.attributeBits,
         s.obsoleteFlag ? 1 : 0, s.defaultRevision, s.defaultRevisionTime, s.defaultRevisionDigest,
         s.lock ? pq::Arg(s.lock->user) : pq::Arg::null(), s.lock ? s.lock->revision : 0,
         s.lock ? pq::Arg(s.lock->lockedWorkfileName) : pq::Arg::null(), s.lock ? s.lock->lockedAt : std::int64_t{0}});
}

// What a write changed, under its commit number: a row per change and per
// removed user, or one that tells of the commit alone. Sent with the commit.
void record(pq::Connection& db, CommitNumber number, const std::string& origin, const Recorded& recorded) {
    int seq = 0;
    for (const auto& [archive, change] : recorded.changes) recordChange(db, number, seq++, origin, archive, change);
    for (const auto& user : recorded.removedUsers)
        db.send("INSERT INTO change_log (number, seq, origin, kind, removed_user) VALUES ($1, $2, $3, -2, $4)",
               {number, seq++, origin, user});
    if (seq == 0)
        db.send("INSERT INTO change_log (number, seq, origin, kind) VALUES ($1, 0, $2, -1)", {number, origin});
}

}  // namespace

Pool::Lease Pool::take() {
    std::unique_lock lock(mutex_);
    if (!unreachable_.empty()) throw Refusal(unreachable_);
    for (;;) {
        free_.wait(lock, [&] { return !idle_.empty() || open_ < most_; });
        if (idle_.empty()) break;
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        // An idle connection has nothing to read unless the database ended
        // it (a restart, an administrator): such a one is dropped unused.
        pollfd socket{PQsocket(connection->handle()), POLLIN, 0};
        if (::poll(&socket, 1, 0) == 0 || (PQconsumeInput(connection->handle()) && !connection->lost()))
            return Lease{*this, std::move(connection)};
        --open_;
    }
    ++open_;
    lock.unlock();
    try {
        return Lease{*this, std::make_unique<pq::Connection>(connection_)};
    } catch (...) {
        lock.lock();
        --open_;
        free_.notify_one();
        throw;
    }
}

void Pool::giveBack(std::unique_ptr<pq::Connection> connection) {
    std::unique_ptr<pq::Connection> lost;
    std::lock_guard guard(mutex_);
    // A connection in a transaction that did not end cannot serve another operation.
    if (!connection->lost() && unreachable_.empty() && PQtransactionStatus(connection->handle()) == PQTRANS_IDLE)
        idle_.push_back(std::move(connection));
    else
        --open_, lost = std::move(connection);
    free_.notify_one();
}

void Pool::setUnreachable(std::string reason) {
    std::vector<std::unique_ptr<pq::Connection>> dropped;
    std::lock_guard guard(mutex_);
    unreachable_ = std::move(reason);
    if (unreachable_.empty()) return;
    // The idle ones went with the database.
    open_ -= static_cast<int>(idle_.size());
    dropped.swap(idle_);
    free_.notify_all();
}

CommitNumber PostgresStore::Impl::write(const std::function<Delivery(pq::Connection&, Recorded&)>& operation) {
    PendingWrite pending;
    pending.operation = &operation;
    std::unique_lock lock(lineMutex);
    line.push_back(&pending);
    if (committing) {
        // Woken once: done, or the first in line when a batch has ended.
        // `done` is set before the wake, so it is read without the lock.
        lock.unlock();
        pending.woken.acquire();
        if (!pending.done) lock.lock();
    }
    if (!pending.done) {
        committing = true;
        std::vector<PendingWrite*> batch;
        batch.swap(line);
        lock.unlock();
        commit(batch);
        lock.lock();
        committing = !line.empty();
        if (committing) line.front()->woken.release();
        lock.unlock();
        for (PendingWrite* write : batch) write->done = true;
        for (PendingWrite* write : batch)
            if (write != &pending) write->woken.release();
    }
    if (pending.failure) std::rethrow_exception(pending.failure);
    std::unique_lock handedOn(publishing);
    published.wait(handedOn, [&] { return pending.waiting.done; });
    return pending.number;
}

void PostgresStore::Impl::commit(const std::vector<PendingWrite*>& batch) {
    try {
        auto lease = pool.take();
        auto& db = *lease;
        // The counter's row locked first holds off the writers of every
        // server; the numbers are taken last, in one statement, one for each
        // write that was not refused. A write's savepoint goes with its
        // first statement, and the changes' records with the commit.
        pq::Transaction transaction(db, "BEGIN; SELECT last FROM change_counter FOR UPDATE");
        std::int64_t kept = 0;
        for (PendingWrite* write : batch) {
            try {
                db.send("SAVEPOINT operation");
                write->waiting.delivery = (*write->operation)(db, write->recorded);
                db.sync();
                ++kept;
            } catch (...) {
                write->failure = std::current_exception();
                write->waiting.delivery = nullptr;
                write->recorded = {};
                db.execute("ROLLBACK TO operation");
            }
            db.send("RELEASE operation");
        }
        if (kept > 0) {
            auto last = db.run("UPDATE change_counter SET last = last + $1 RETURNING last", {kept}).integer(0, 0);
            auto number = static_cast<CommitNumber>(last - kept);
            for (PendingWrite* write : batch) {
                if (write->failure) continue;
                write->number = ++number;
                record(db, write->number, origin, write->recorded);
            }
            db.send(kNotify);
        }
        {
            std::lock_guard guard(publishing);
            for (PendingWrite* write : batch)
                if (!write->failure) writes[write->number] = &write->waiting;
        }
        transaction.commit();
    } catch (...) {
        // The transaction itself failed. Whether it committed is not known
        // when the connection was lost: the feed hands an answer on only if
        // it found the commit before this, else nobody does.
        std::lock_guard guard(publishing);
        for (PendingWrite* write : batch) {
            if (write->failure) continue;
            auto found = writes.find(write->number);
            if (found != writes.end() && found->second == &write->waiting) writes.erase(found);
            if (!write->waiting.done) write->failure = std::current_exception();
        }
        return;
    }
    for (PendingWrite* write : batch)
        for (auto& [archive, history] : write->recorded.histories) histories.keep(archive, std::move(history), false);
}

void PostgresStore::Impl::read(const std::function<Delivery(pq::Connection&)>& operation,
                               const std::function<bool(CommitNumber)>& changedSince) {
    for (;;) {
        CommitNumber seen = 0;
        Delivery delivery;
        {
            auto lease = pool.take();
            pq::Transaction transaction(*lease, nullptr);
            seen = static_cast<CommitNumber>(
                (*lease)
                    .execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT last FROM change_counter")
                    .integer(0, 0));
            delivery = operation(*lease);
            transaction.commit();
        }
        std::unique_lock lock(publishing);
        if (handed >= seen) {
            if (changedSince(seen)) continue;
            if (delivery) delivery(seen);
            return;
        }
        Waiting waiting{std::move(delivery)};
        reads.emplace(seen, &waiting);
        published.wait(lock, [&] { return waiting.done; });
        return;
    }
}

void PostgresStore::Impl::handOnReads(CommitNumber commit) {
    while (!reads.empty() && reads.begin()->first <= commit) {
        auto [at, waiting] = *reads.begin();
        reads.erase(reads.begin());
        if (waiting->delivery) waiting->delivery(at);
        waiting->done = true;
    }
}

void PostgresStore::Impl::catchUp(pq::Connection& db) {
    auto rows = db.run(
        std::string("SELECT ") + kChangeColumns + " FROM change_log WHERE number > $1 ORDER BY number, seq", {handed});
    std::lock_guard guard(publishing);
    // Commit numbers have no gaps (a refused write takes none): a gap is
    // of commits pruned before this server read them.
    if (rows.rows() > 0 && static_cast<CommitNumber>(rows.integer(0, 0)) > handed + 1)
        logLine({"the changes of commits ", Decimal(static_cast<std::int64_t>(handed + 1)), " to ",
                 Decimal(rows.integer(0, 0) - 1),
                 " were pruned before this server read them: its clients missed them"});
    for (int row = 0; row < rows.rows(); ++row) {
        auto number = static_cast<CommitNumber>(rows.integer(row, 0));
        int kind = static_cast<int>(rows.integer(row, 3));
        if (kind == -2) {
            removedUsers.push_back(rows.text(row, 9));
        } else if (kind >= 0) {
            ArchiveChange change{static_cast<ArchiveChange::Kind>(kind),
                                 {rows.text(row, 5), rows.text(row, 6), rows.text(row, 7)},
                                 rows.text(row, 8),
                                 readSummary(rows, row, 10)};
            lastChange[rows.integer(row, 4)] = number;
            lastDirectoryChange[keyOf(change.directory)] = number;
            if (observer) observer(change, number);
        }
        bool lastOfCommit = row + 1 == rows.rows() || static_cast<CommitNumber>(rows.integer(row + 1, 0)) != number;
        if (!lastOfCommit) continue;
        if (rows.text(row, 2) == origin) {
            auto found = writes.find(number);
            if (found != writes.end()) {
                if (found->second->delivery) found->second->delivery(number);
                found->second->done = true;
                writes.erase(found);
            }
        }
        handed = number;
        handOnReads(number);
    }
    published.notify_all();
}

void PostgresStore::Impl::prune(pq::Connection& db) {
    if (handed < prunedAt + kPruneEvery) return;
    prunedAt = handed;
    db.run(std::string("DELETE FROM change_log WHERE logged_at < now() - interval '") + kKept + "'");
}

void PostgresStore::Impl::listen() {
    // Signals are for the program's own threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    auto pause = [&](int milliseconds) {
        pollfd stop{wake, POLLIN, 0};
        ::poll(&stop, 1, milliseconds);
    };
    bool reachable = true;
    while (!stopping) {
        try {
            pq::Connection db(connection, wake);
            db.execute((std::string("LISTEN ") + kChannel).c_str());
            if (!reachable) logLine({"the store's database can be reached again: ", shown});
            reachable = true;
            pool.setUnreachable({});
            // Listening first: a commit after the look below is notified.
            catchUp(db);
            while (!stopping) {
                pollfd ready[] = {{PQsocket(db.handle()), POLLIN, 0}, {wake, POLLIN, 0}};
                ::poll(ready, 2, kLookMilliseconds);
                if (stopping) break;
                if (!PQconsumeInput(db.handle())) throw pq::unreachable(db.error());
                while (PGnotify* notification = PQnotifies(db.handle())) PQfreemem(notification);
                catchUp(db);
                prune(db);
            }
        } catch (const Refusal& lost) {
            if (stopping) break;
            if (reachable) logLine({lost.what()});
            reachable = false;
            pool.setUnreachable(lost.what());
            pause(kRetryMilliseconds);
        } catch (const std::exception& error) {
            // The database answers, but not as a store does: told, and tried again.
            logLine({"cannot read the store's changes: ", error.what()});
            pause(kRetryMilliseconds);
        }
    }
}

}  // namespace server
