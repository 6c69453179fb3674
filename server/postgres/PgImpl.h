// What the PostgreSQL store's source files share: its state, the pool of
// connections, the changes feed and the way operations read and commit.
// For the PostgreSQL store's own files only.
#pragma once

#include "server/HistoryCache.h"
#include "server/postgres/PostgresStore.h"
#include "server/postgres/Pq.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {

// What one write changed, recorded in the changes table with its commit.
struct Recorded {
    std::vector<std::pair<std::int64_t, ArchiveChange>> changes;  // with the archive's id
    std::vector<std::string> removedUsers;
    // The histories it made, for the cache once it has committed.
    std::vector<std::pair<std::int64_t, SharedHistory>> histories;
};

// An archive's summary from ten columns of a row, from `first` on: name,
// attributes, obsolete, newest revision, its time and digest, and the
// lock's user (null when there is none), revision, workfile and time.
ArchiveSummary readSummary(const pq::Result& rows, int row, int first = 0);

// Connections to the database, opened as operations need them, up to a
// bound; one that was lost is not given back. While the feed finds the
// database gone, operations are refused at once with its reason.
class Pool {
public:
    Pool(std::string connection, int most) : connection_(std::move(connection)), most_(most) {}

    struct Lease {
        Lease(Pool& pool, std::unique_ptr<pq::Connection> connection) : pool(pool), connection(std::move(connection)) {}
        Lease(Lease&&) = default;
        ~Lease() {
            if (connection) pool.giveBack(std::move(connection));
        }
        pq::Connection& operator*() { return *connection; }

        Pool& pool;
        std::unique_ptr<pq::Connection> connection;
    };
    Lease take();
    // The feed's view of the database: why it cannot be reached, empty
    // while it can. Meanwhile operations are refused with that reason.
    void setUnreachable(std::string refusal);
    int most() const { return most_; }

private:
    void giveBack(std::unique_ptr<pq::Connection> connection);

    const std::string connection_;
    const int most_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<pq::Connection>> idle_;
    int open_ = 0;
    std::string unreachable_;
};

struct PostgresStore::Impl {
    Impl(const std::filesystem::path& folder, const ServerConfig& config);
    ~Impl();

    // A write: locks the counter, which holds off the writers of every
    // server until it commits, runs the operation in a savepoint of its
    // own, then takes the next commit number, records what it changed and
    // notifies. The writes of this server that come while a transaction is
    // under way wait in line; the first of them then commits the whole line
    // in one transaction, one number for each that was not refused. Back
    // once the feed has handed on the commit and the operation's answer
    // after it.
    CommitNumber write(const std::function<Delivery(pq::Connection&, Recorded&)>& operation);
    // A read, in one snapshot, whose answer is handed on with the commits
    // it shows: at once when the feed has handed them on and nothing since
    // changed what it read (`changedSince` of the commit it read at), else
    // once the feed reaches them; read again when the feed is past them
    // and something it read changed.
    void read(const std::function<Delivery(pq::Connection&)>& operation,
              const std::function<bool(CommitNumber)>& changedSince);
    // A read whose result is all there is to it.
    template <class Operation>
    auto query(Operation&& operation) {
        auto lease = pool.take();
        pq::Transaction transaction(*lease, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        auto result = operation(*lease);
        transaction.commit();
        return result;
    }

    // The feed: a connection that listens for commits and hands them on.
    void listen();
    // Hands on every commit after `handed`, in order.
    void catchUp(pq::Connection& connection);
    // Now and then, the rows of the changes table every server has read.
    void prune(pq::Connection& connection);

    // What waits for the feed to reach a commit: a write's answer, or a read's.
    struct Waiting {
        Delivery delivery;
        bool done = false;
    };
    // Hands on what waits for commits up to `commit`, under `publishing`.
    void handOnReads(CommitNumber commit);

    struct PendingWrite {
        const std::function<Delivery(pq::Connection&, Recorded&)>* operation = nullptr;
        Recorded recorded;
        Waiting waiting;
        CommitNumber number = 0;
        std::exception_ptr failure;
        bool done = false;  // its batch has ended
        std::binary_semaphore woken{0};
    };
    // One transaction for the batch; a failure of the transaction itself is
    // every write's failure.
    void commit(const std::vector<PendingWrite*>& batch);

    CommitNumber lastChangeOf(std::int64_t archive) const {
        auto found = lastChange.find(archive);
        return found == lastChange.end() ? 0 : found->second;
    }

    const std::string connection;
    const std::string shown;  // the connection without its password
    const ServerConfig config;
    const std::string origin = randomOrigin();  // tells this server's commits in the changes table
    static std::string randomOrigin();
    Pool pool;
    HistoryCache histories;  // of committed revisions, which never change

    std::mutex publishing;
    std::condition_variable published;
    CommitNumber handed = 0;
    std::function<void(const ArchiveChange&, CommitNumber)> observer;
    std::map<CommitNumber, Waiting*> writes;                            // of this server, by commit
    std::multimap<CommitNumber, Waiting*> reads;                        // by the commit they read at
    std::unordered_map<std::int64_t, CommitNumber> lastChange;          // by archive, since the start
    std::unordered_map<std::string, CommitNumber> lastDirectoryChange;  // by keyOf, likewise
    std::vector<std::string> removedUsers;                              // for takeOutsideChanges
    // The writes waiting for a transaction, and whether one is under way.
    std::mutex lineMutex;
    std::vector<PendingWrite*> line;
    bool committing = false;
    CommitNumber prunedAt = 0;

    std::atomic<bool> stopping{false};
    int wake = -1;  // an eventfd that ends the feed's waits
    std::thread feed;
    std::counting_semaphore<> hashSlots{std::max(1u, std::thread::hardware_concurrency() / 4)};
};

}  // namespace server
