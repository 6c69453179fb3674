// How the store's operations run: reads on connections of their own, writes
// committed together in batches, their changes and answers handed on in
// commit order, and the flushes that make the commits durable.
#include "server/StoreImpl.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace server {

void SqliteStore::Impl::deliverListing(const DirectoryKey& directory, const Reply<std::vector<ArchiveSummary>>& reply) {
    std::vector<std::int64_t> archives;
    auto list = [&](Database& connection) {
        archives.clear();
        return reply(listingOf(connection, directory, archives));
    };
    const std::string key = keyOf(directory);
    CommitNumber since = committed.load();
    Delivery delivery = read(list);
    std::unique_lock lock(publishing);
    auto changedSince = lastDirectoryChange.find(key);
    if (publicationPending || (changedSince != lastDirectoryChange.end() && changedSince->second > since)) {
        published.wait(lock, [&] { return !publicationPending; });
        delivery = read(list);
    }
    CommitNumber changed = 0;
    for (auto archive : archives) changed = std::max(changed, lastChangeOf(archive));
    if (delivery) delivery(changed);
}

std::unique_ptr<Database> SqliteStore::Impl::takeReader() {
    std::unique_lock lock(readersMutex);
    readerFree.wait(lock, [&] { return !idleReaders.empty() || openReaders < kMaxReaders; });
    if (!idleReaders.empty()) {
        auto reader = std::move(idleReaders.back());
        idleReaders.pop_back();
        return reader;
    }
    ++openReaders;
    lock.unlock();
    try {
        return openReadConnection(file);
    } catch (...) {
        lock.lock();
        --openReaders;
        readerFree.notify_one();
        throw;
    }
}

void SqliteStore::Impl::giveBack(std::unique_ptr<Database> reader) {
    std::lock_guard guard(readersMutex);
    idleReaders.push_back(std::move(reader));  // room reserved: cannot throw
    readerFree.notify_one();
}

CommitNumber SqliteStore::Impl::write(std::function<Delivery(Changes&)> run) {
    PendingWrite pending;
    pending.run = std::move(run);
    std::unique_lock lock(lineMutex);
    line.push_back(&pending);
    if (committing) {
        // Woken once: done, or the first in line when a commit was made.
        // `done` is set before the wake, so it is read without the lock.
        lock.unlock();
        pending.woken.wait();
        if (pending.done)
            pending.wakeOthers();
        else
            lock.lock();
    }
    if (!pending.done) {
        committing = true;
        std::vector<PendingWrite*> batch;
        batch.swap(line);
        lock.unlock();
        commit(batch, [&] {
            std::lock_guard guard(lineMutex);
            committing = !line.empty();
            if (committing) line.front()->woken.wake();
        });
        // Outside the lock: the writers that wait for it, and the next
        // batch's hand-on, do not wait for these wakes. This writer is the
        // first of its batch.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            batch[i]->done = true;
            for (std::size_t j = 0; j < 2; ++j)
                if (2 * i + 1 + j < batch.size()) batch[i]->wakes[j] = batch[2 * i + 1 + j];
        }
        pending.wakeOthers();
    }
    if (lock.owns_lock()) lock.unlock();
    if (pending.failure) std::rethrow_exception(pending.failure);
    return pending.commit;
}

void SqliteStore::Impl::writeDurably(std::function<void(Changes&)> run) {
    waitDurable(write([&](Changes& changes) {
        run(changes);
        return Delivery();
    }));
}

void SqliteStore::Impl::commit(const std::vector<PendingWrite*>& batch, const std::function<void()>& next) {
    std::unique_lock guard(mutex);
    std::vector<Changes> changes;
    auto pending = [&](bool value) {
        std::lock_guard publicationGuard(publishing);
        publicationPending = value;
        if (!value) published.notify_all();
    };
    try {
        changes.resize(batch.size());
        Transaction transaction(db, Transaction::Kind::Write);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Statement(db, "SAVEPOINT operation").run();
            try {
                batch[i]->delivery = batch[i]->run(changes[i]);
            } catch (...) {
                batch[i]->failure = std::current_exception();
                batch[i]->delivery = nullptr;
                changes[i].clear();
                Statement(db, "ROLLBACK TO operation").run();
            }
            Statement(db, "RELEASE operation").run();
        }
        pending(true);
        transaction.commit();
    } catch (...) {
        // The transaction itself failed: nothing of it was kept.
        pending(false);
        for (PendingWrite* write : batch)
            if (!write->failure) write->failure = std::current_exception();
        guard.unlock();
        next();
        return;
    }
    // The previous batch was handed on before this one committed: this is
    // the commit after `committed`. Its flush need not wait for the hand-on.
    CommitNumber number = committed.load() + 1;
    {
        std::lock_guard syncGuard(syncMutex);
        syncRequested = number;
    }
    syncWanted.notify_one();
    std::unique_lock publication(publishing);
    guard.unlock();
    next();
    publicationPending = false;
    published.notify_all();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i]->commit = number;
        for (const auto& made : changes[i]) {
            lastChange[made.archive] = number;
            lastDirectoryChange[keyOf(made.change.directory)] = number;
            if (made.history)
                histories.keep(made.archive, made.history, made.change.kind == ArchiveChange::Kind::Created);
            if (observer) observer(made.change, number);
        }
        if (batch[i]->delivery) batch[i]->delivery(number);
    }
    committed = number;
}

namespace {

// Signals are for the program's own threads.
void blockSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace

void SqliteStore::Impl::syncInOrder() {
    blockSignals();
    std::unique_lock lock(syncMutex);
    for (;;) {
        syncWanted.wait(lock, [&] { return stopping || syncRequested > synced; });
        if (syncRequested <= synced) return;  // stopping, and nothing left
        CommitNumber target = syncRequested;
        lock.unlock();
        std::string failure = flushLog();
        lock.lock();
        if (failure.empty()) {
            synced = target;
            durableNumber = target;
        } else {
            syncFailure = failure;
            failed = true;
        }
        // One wake for every waiter, whichever commit it waits for: the
        // writers of many connections go on together, not one by one.
        ++flushes;
        flushes.notify_all();
        if (!failure.empty()) return;
    }
}

std::string SqliteStore::Impl::flushLog() {
    std::string log = file.string() + "-wal";
    int descriptor = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return "cannot open " + log + ": " + std::strerror(errno);
    bool flushed = ::fdatasync(descriptor) == 0;
    std::string failure = flushed ? "" : "cannot flush " + log + ": " + std::strerror(errno);
    ::close(descriptor);
    return failure;
}

void SqliteStore::Impl::logged(int pages) {
    if (pages >= kMostLogPages) {
        db.checkpoint();
        return;
    }
    if (pages < kCheckpointPages) return;
    std::lock_guard guard(syncMutex);
    if (checkpointDue) return;
    checkpointDue = true;
    checkpointWanted.notify_one();
}

void SqliteStore::Impl::checkpointInTurn() {
    blockSignals();
    std::unique_lock lock(syncMutex);
    for (;;) {
        checkpointWanted.wait(lock, [&] { return stopping || checkpointDue; });
        if (stopping) return;
        lock.unlock();
        // One that fails (the disk is full) is made again after a later commit.
        try {
            checkpointConnection->checkpoint();
        } catch (const DatabaseError&) {
        }
        lock.lock();
        checkpointDue = false;
    }
}

void SqliteStore::Impl::waitDurable(CommitNumber commit) {
    for (;;) {
        // Read before the check, so that a flush that ends in between wakes it.
        auto flushed = flushes.load();
        if (durableNumber.load() >= commit) return;
        if (failed.load()) {
            std::lock_guard guard(syncMutex);
            throw DatabaseError(syncFailure);
        }
        flushes.wait(flushed);
    }
}

void SqliteStore::setChangeObserver(std::function<void(const ArchiveChange&, CommitNumber)> observer) {
    std::lock_guard guard(impl_->publishing);
    impl_->observer = std::move(observer);
}

void SqliteStore::openReadConnections() {
    std::vector<std::unique_ptr<Database>> readers;
    try {
        while (readers.size() < Impl::kMaxReaders) readers.push_back(impl_->takeReader());
    } catch (...) {
        for (auto& reader : readers) impl_->giveBack(std::move(reader));
        throw;
    }
    for (auto& reader : readers) impl_->giveBack(std::move(reader));
}

CommitNumber SqliteStore::durable() const { return impl_->durableNumber.load(); }

void SqliteStore::waitDurable(CommitNumber commit) { impl_->waitDurable(commit); }

void SqliteStore::readWith(const std::function<void(Database&)>& operation) {
    impl_->read([&](Database& db) {
        operation(db);
        return true;
    });
}

void SqliteStore::writeWith(const std::function<void(Database&)>& operation) {
    impl_->writeDurably([&](Changes&) { operation(impl_->db); });
}

}  // namespace server
