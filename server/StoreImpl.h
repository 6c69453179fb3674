// What the store's source files share: its state (SqliteStore::Impl), the way its
// operations read and commit, and what a committed change carries. For the
// SQLite store's own files only.
#pragma once

#include "server/Database.h"
#include "server/Digest.h"
#include "server/HistoryCache.h"
#include "server/ServerConfig.h"
#include "server/store/SqliteStore.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {

// A change with the archive it is about, and the archive's history when the
// change made one (a new archive, a check-in).
struct Change {
    std::int64_t archive;
    ArchiveChange change;
    SharedHistory history = nullptr;
};
using Changes = std::vector<Change>;

// One wake of one sleeping thread. It sleeps at once, where a semaphore
// first spins: a writer waits in line for a whole commit, and spinning
// there takes the cores the commit needs.
class Wake {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [&] { return done_; });
    }
    // Notified under the lock: once it is let go, the woken thread may end
    // the Wake.
    void wake() {
        std::lock_guard guard(mutex_);
        done_ = true;
        woken_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
};

// Inside a write, `written` is given: what it reads is not committed yet, so
// its history is handed back there (for the cache, once committed) instead
// of being kept.
ArchiveInfo infoOf(Database& db, std::int64_t archive, HistoryCache& cache, SharedHistory* written = nullptr);
// The same with the summary known already.
ArchiveInfo infoOf(Database& db, std::int64_t archive, ArchiveSummary summary, HistoryCache& cache,
                   SharedHistory* written);

// A content with its digest, computed before the write lock is taken.
struct PreparedContent {
    explicit PreparedContent(Bytes bytes) : bytes(std::move(bytes)), digest(sha1(textView(this->bytes))) {}
    Bytes bytes;
    std::string digest;
};

// Returns the revision's time of check-in.
std::int64_t insertRevision(Database& db, std::int64_t archive, int number, const std::string& creator,
                            const std::string& description, std::int64_t workfileTimestamp,
                            const PreparedContent& content);

std::vector<ArchiveSummary> listingOf(Database& db, const DirectoryKey& directory,
                                      std::vector<std::int64_t>& archives);
std::unique_ptr<Database> openReadConnection(const std::filesystem::path& file);

struct SqliteStore::Impl {
    explicit Impl(const std::filesystem::path& folder);
    ~Impl();

    // Reads run on connections of their own: in WAL mode each sees every
    // commit made before it began, and neither waits for the writer nor
    // holds it up. Each loses its page cache when another connection has
    // committed, and reads the few pages a request needs again: a mapping of
    // the database file (mmap_size) costs more, as SQLite unmaps and maps
    // it again then.
    template <class Operation>
    auto read(Operation&& operation) {
        ReaderLease lease{*this, takeReader()};
        return readOn(*lease.reader, operation);
    }

    template <class Operation>
    static auto readOn(Database& connection, Operation& operation) {
        Transaction transaction(connection, Transaction::Kind::Read);
        auto result = operation(connection);
        transaction.commit();
        return result;
    }

    // A read of one archive and its answer, on a read connection: the
    // writer is never held up by it. The answer is handed on under the
    // publication lock, after the notifications of every commit that was
    // published before; when the archive changed after the read began
    // (the reader may not have seen it, while its notification may be on
    // its way already), it is made again from a fresh read, which sees at
    // least what was published. `read` gives the archive and the result,
    // `refresh` makes the result current. No read connection is held while
    // the lock is waited for.
    template <class Result, class Read, class Refresh>
    void readAndDeliver(Read&& read, Refresh&& refresh, const Reply<Result>& reply) {
        CommitNumber since = committed.load();
        auto [archive, result] = this->read(read);
        Delivery delivery = reply(result);
        std::lock_guard guard(publishing);
        CommitNumber changed = lastChangeOf(archive);
        if (changed > since) {
            this->read([&](Database& db) {
                refresh(db, archive, result);
                return true;
            });
            delivery = reply(result);
            // It may show the commit that waits to be published.
            changed = std::max(changed, committed.load() + (publicationPending ? 1 : 0));
        }
        if (delivery) delivery(changed);
    }

    // A directory's listing, handed on under the publication lock holding
    // exactly the published changes: a follower that starts in the delivery
    // hears of every later one, and of none the listing holds. It is read
    // on a read connection beside the commits, and handed on as it is when
    // no change to the directory was published since the read began and
    // none waits to be (a read may see a commit before it is published);
    // else it is read again under the lock, once no commit waits to be
    // published. It waits for the last commit that changed one of its
    // archives.
    void deliverListing(const DirectoryKey& directory, const Reply<std::vector<ArchiveSummary>>& reply);

    CommitNumber lastChangeOf(std::int64_t archive) const {
        auto found = lastChange.find(archive);
        return found == lastChange.end() ? 0 : found->second;
    }

    std::unique_ptr<Database> takeReader();

    // A reader whose read failed goes back as well: its transaction has
    // rolled back.
    struct ReaderLease {
        Impl& impl;
        std::unique_ptr<Database> reader;
        ~ReaderLease() { impl.giveBack(std::move(reader)); }
    };

    void giveBack(std::unique_ptr<Database> reader);

    // Each operation runs in a savepoint of its own, so that a refused or
    // failing one leaves nothing behind, and is committed before write
    // returns. Operations that come while a commit is under way wait in line;
    // the next of them commits the whole line in one transaction, and starts
    // as soon as the one before has committed. The observer hears of the
    // changes once they are committed, in the order the operations ran, each
    // operation's answer right after its own changes, before any other call
    // can commit more. Returns the number of the commit; it may not be on
    // the disk yet.
    CommitNumber write(std::function<Delivery(Changes&)> run);

    // For callers that report the change themselves: back once it is durable.
    void writeDurably(std::function<void(Changes&)> run);

    struct PendingWrite {
        std::function<Delivery(Changes&)> run;
        Delivery delivery;
        std::exception_ptr failure;
        CommitNumber commit = 0;
        bool done = false;
        Wake woken;
        // Once done, the writers of its batch it wakes: each wakes two, so
        // that the last of a batch is woken after a few wakes, not after
        // all the others.
        PendingWrite* wakes[2] = {nullptr, nullptr};
        void wakeOthers() {
            for (PendingWrite* write : wakes)
                if (write) write->woken.wake();
        }
    };

    // The batch's operations and its commit run under the write lock; the
    // hand-on of what it changed under the publication lock, taken before
    // the write lock is let go and `next` is called to start the next batch,
    // whose operations run meanwhile (its commit waits for this hand-on).
    // Between its COMMIT and its hand-on, listings wait (publicationPending).
    void commit(const std::vector<PendingWrite*>& batch, const std::function<void()>& next);

    // The syncer: one flush of the write-ahead log for every commit made
    // while the previous flush ran.
    void syncInOrder();

    // The log is flushed through a descriptor of its own, opened each time:
    // SQLite keeps it open and unlinks it only when the last connection to
    // the database closes, which ours are not.
    std::string flushLog();

    // The checkpointer: copies the log into the database once it holds
    // kCheckpointPages, beside the commits. SQLite's own checkpoint, in the
    // commit, holds the write lock through two flushes. As the log is
    // started again only once it was copied to its end, which commits that
    // never pause can keep from happening, the writer copies the rest
    // itself when the log has grown to kMostLogPages.
    void checkpointInTurn();
    void logged(int pages);
    static constexpr int kCheckpointPages = 1000;  // SQLite's own default
    static constexpr int kMostLogPages = 8 * kCheckpointPages;

    void waitDurable(CommitNumber commit);

    const std::filesystem::path file;
    Database db;  // the write connection
    ServerConfig config;
    std::mutex mutex;       // the write connection
    std::mutex publishing;  // the observer's calls and the deliveries: taken after `mutex`
    std::condition_variable published;
    bool publicationPending = false;  // a batch has committed and is not yet handed on
    std::function<void(const ArchiveChange&, CommitNumber)> observer;
    std::atomic<CommitNumber> committed{0};
    std::unordered_map<std::int64_t, CommitNumber> lastChange;  // by archive, for changes since the start
    std::unordered_map<std::string, CommitNumber> lastDirectoryChange;  // by keyOf, likewise
    HistoryCache histories;
    // The writes waiting for a commit, and whether one is under way (or
    // handed on to the first in line).
    std::mutex lineMutex;
    std::vector<PendingWrite*> line;
    bool committing = false;
    // Commits wanted on the disk and those that are.
    std::mutex syncMutex;
    std::condition_variable syncWanted;
    CommitNumber syncRequested = 0, synced = 0;
    std::atomic<CommitNumber> durableNumber{0};
    // Flushes ended, well or not: what waitDurable waits on.
    std::atomic<std::uint32_t> flushes{0};
    std::atomic<bool> failed{false};
    std::string syncFailure;  // the flush that failed; nothing is durable after it
    bool stopping = false;
    std::thread syncer;
    // Under syncMutex too.
    std::unique_ptr<Database> checkpointConnection;
    std::condition_variable checkpointWanted;
    bool checkpointDue = false;
    std::thread checkpointer;
    // Password hashes at once: each takes a core for a quarter of a second.
    std::counting_semaphore<> hashSlots{std::max(1u, std::thread::hardware_concurrency() / 4)};
    // Read connections, opened as reads need them: as many as reads run at
    // once, up to a bound.
    static constexpr int kMaxReaders = 16;
    std::mutex readersMutex;
    std::condition_variable readerFree;
    std::vector<std::unique_ptr<Database>> idleReaders;
    int openReaders = 0;
};

}  // namespace server
