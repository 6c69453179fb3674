#include "server/Store.h"

#include "server/Database.h"
#include "server/Digest.h"
#include "server/ServerConfig.h"
#include "server/Text.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <semaphore>
#include <type_traits>

namespace server {

namespace {

// "ZARN": tells a store from any other SQLite file.
constexpr std::int64_t kApplicationId = 0x5A41524E;
constexpr std::int64_t kSchemaVersion = 1;

constexpr const char* kSchema = R"(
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

// Per connection. FULL makes each commit wait for the write-ahead log to
// reach the disk: a committed change survives a crash or power loss.
constexpr const char* kConnectionSettings =
    "PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL; PRAGMA busy_timeout = 10000;";

constexpr const char* kSummarySelect = R"(
SELECT a.name, a.attributes, a.obsolete, r.number, r.checked_in_at, r.digest,
       u.name, l.revision, l.workfile_name, l.locked_at
FROM archive a
JOIN revision r ON r.archive_id = a.id
    AND r.number = (SELECT max(number) FROM revision WHERE archive_id = a.id)
LEFT JOIN archive_lock l ON l.archive_id = a.id
LEFT JOIN user u ON u.id = l.user_id
)";

using Changes = std::vector<ArchiveChange>;

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

// Names end up in texts that clients split or display: no control characters,
// and none of `forbidden`.
void checkName(const std::string& what, const std::string& name, std::string_view forbidden = {}) {
    bool valid = !name.empty();
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || forbidden.find(static_cast<char>(c)) != std::string_view::npos) valid = false;
    if (!valid) throw Refusal("Invalid " + what + " " + inQuotes(name) + ".");
}

void checkWorkfileName(const std::string& name) {
    checkName("file name", name, "\\/:*?\"<>|");
    if (name == "." || name == "..") throw Refusal("Invalid file name " + inQuotes(name) + ".");
}

std::int64_t userId(Database& db, const std::string& name) {
    Statement query(db, "SELECT id FROM user WHERE name = ?");
    if (!query.bind(1, name).step()) throw Refusal("Unknown user " + inQuotes(name) + ".");
    return query.integer(0);
}

std::int64_t projectId(Database& db, const std::string& name) {
    Statement query(db, "SELECT id FROM project WHERE name = ?");
    if (!query.bind(1, name).step()) throw Refusal("Unknown project " + inQuotes(name) + ".");
    return query.integer(0);
}

std::int64_t viewId(Database& db, const DirectoryKey& directory) {
    Statement query(db, "SELECT id FROM project_view WHERE project_id = ? AND name = ?");
    if (!query.bind(1, projectId(db, directory.project)).bind(2, directory.view).step())
        throw Refusal("Unknown view " + inQuotes(directory.view) + " in project " + inQuotes(directory.project) + ".");
    return query.integer(0);
}

std::optional<std::int64_t> directoryId(Database& db, std::int64_t view, const std::string& appendedPath) {
    Statement query(db, "SELECT id FROM directory WHERE view_id = ? AND appended_path = ?");
    if (!query.bind(1, view).bind(2, appendedPath).step()) return std::nullopt;
    return query.integer(0);
}

std::optional<std::int64_t> findArchive(Database& db, std::int64_t directory, const std::string& shortWorkfileName) {
    Statement query(db, "SELECT id FROM archive WHERE directory_id = ? AND name_key = ?");
    if (!query.bind(1, directory).bind(2, lowerCase(shortWorkfileName)).step()) return std::nullopt;
    return query.integer(0);
}

std::int64_t archiveId(Database& db, const DirectoryKey& directory, const std::string& shortWorkfileName) {
    auto folder = directoryId(db, viewId(db, directory), directory.appendedPath);
    auto archive = folder ? findArchive(db, *folder, shortWorkfileName) : std::nullopt;
    if (!archive) throw Refusal("No archive for " + inQuotes(shortWorkfileName) + " in this directory.");
    return *archive;
}

ArchiveSummary readSummary(const Statement& row) {
    ArchiveSummary summary;
    summary.shortWorkfileName = row.text(0);
    summary.attributeBits = static_cast<std::uint32_t>(row.integer(1));
    summary.obsoleteFlag = row.integer(2) != 0;
    summary.defaultRevision = static_cast<int>(row.integer(3));
    summary.defaultRevisionTime = row.integer(4);
    summary.defaultRevisionDigest = row.blob(5);
    if (!row.isNull(6)) summary.lock = Lock{row.text(6), static_cast<int>(row.integer(7)), row.text(8), row.integer(9)};
    return summary;
}

ArchiveSummary summaryOf(Database& db, std::int64_t archive) {
    Statement query(db, std::string(kSummarySelect) + "WHERE a.id = ?");
    if (!query.bind(1, archive).step()) throw DatabaseError("archive without revisions");
    return readSummary(query);
}

ArchiveInfo infoOf(Database& db, std::int64_t archive) {
    ArchiveInfo info;
    info.summary = summaryOf(db, archive);

    Statement header(db, "SELECT owner, description, comment_prefix FROM archive WHERE id = ?");
    header.bind(1, archive).step();
    info.owner = header.text(0);
    info.moduleDescription = header.text(1);
    info.commentPrefix = header.text(2);

    Statement revisions(db,
                        "SELECT number, creator, checked_in_at, workfile_time, description FROM revision "
                        "WHERE archive_id = ? ORDER BY number DESC");
    revisions.bind(1, archive);
    while (revisions.step())
        info.revisions.push_back(Revision{static_cast<int>(revisions.integer(0)), revisions.text(1), 0,
                                          revisions.integer(2), revisions.integer(3), revisions.text(4)});
    // Oldest first, so that each creator is listed at their first revision.
    for (auto revision = info.revisions.rbegin(); revision != info.revisions.rend(); ++revision) {
        auto known = std::find(info.modifiers.begin(), info.modifiers.end(), revision->creator);
        revision->creatorIndex = static_cast<int>(known - info.modifiers.begin());
        if (known == info.modifiers.end()) info.modifiers.push_back(revision->creator);
    }

    Statement labels(db, "SELECT label, revision FROM label WHERE archive_id = ? ORDER BY rowid");
    labels.bind(1, archive);
    while (labels.step()) info.labels.push_back(Label{labels.text(0), static_cast<int>(labels.integer(1))});
    return info;
}

DirectoryKey directoryOf(Database& db, std::int64_t archive) {
    Statement query(db,
                    "SELECT p.name, v.name, d.appended_path FROM archive a "
                    "JOIN directory d ON d.id = a.directory_id JOIN project_view v ON v.id = d.view_id "
                    "JOIN project p ON p.id = v.project_id WHERE a.id = ?");
    query.bind(1, archive).step();
    return DirectoryKey{query.text(0), query.text(1), query.text(2)};
}

// The trunk number of a revision text "1.n" of an existing revision.
std::optional<int> trunkNumber(std::string_view text, int newest) {
    if (!text.starts_with("1.")) return std::nullopt;
    auto digits = text.substr(2);
    // Digits only, without a sign or leading zeros.
    if (digits.empty() || digits.front() < '1' || digits.front() > '9') return std::nullopt;
    int number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number > newest) return std::nullopt;
    return number;
}

int resolve(Database& db, std::int64_t archive, const ArchiveSummary& summary, const RevisionChoice& choice) {
    if (choice.byLabel) {
        Statement query(db, "SELECT revision FROM label WHERE archive_id = ? AND label = ?");
        if (!query.bind(1, archive).bind(2, choice.text).step())
            throw Refusal("Unknown label " + inQuotes(choice.text) + " of " + inQuotes(summary.shortWorkfileName) +
                          ".");
        return static_cast<int>(query.integer(0));
    }
    if (choice.text == kDefaultRevision) return summary.defaultRevision;
    auto number = trunkNumber(choice.text, summary.defaultRevision);
    if (!number)
        throw Refusal("Unknown revision " + inQuotes(choice.text) + " of " + inQuotes(summary.shortWorkfileName) + ".");
    return *number;
}

std::vector<ArchiveSummary> listingOf(Database& db, const DirectoryKey& directory) {
    std::vector<ArchiveSummary> summaries;
    auto folder = directoryId(db, viewId(db, directory), directory.appendedPath);
    if (!folder) return summaries;
    Statement query(db, std::string(kSummarySelect) + "WHERE a.directory_id = ? ORDER BY a.name_key");
    query.bind(1, *folder);
    while (query.step()) summaries.push_back(readSummary(query));
    return summaries;
}

void refuseObsolete(const ArchiveSummary& summary) {
    if (summary.obsoleteFlag) throw Refusal(inQuotes(summary.shortWorkfileName) + " is obsolete.");
}

void refuseOthersLock(const ArchiveSummary& summary, const std::string& user) {
    if (summary.lock && summary.lock->user != user)
        throw Refusal(inQuotes(summary.shortWorkfileName) + " is locked by " + summary.lock->user + ".");
}

void insertRevision(Database& db, std::int64_t archive, int number, const std::string& creator,
                    const std::string& description, std::int64_t workfileTimestamp, const std::string& content) {
    Statement insert(db,
                     "INSERT INTO revision (archive_id, number, creator, checked_in_at, workfile_time, description, "
                     "digest, content) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, archive)
        .bind(2, number)
        .bind(3, creator)
        .bind(4, now())
        .bind(5, workfileTimestamp)
        .bind(6, description);
    insert.bindBlob(7, sha1(content)).bindBlob(8, content).run();
}

void putLock(Database& db, std::int64_t archive, std::int64_t user, int revision, const std::string& fullWorkfileName) {
    Statement upsert(db,
                     "INSERT INTO archive_lock (archive_id, user_id, revision, workfile_name, locked_at) "
                     "VALUES (?, ?, ?, ?, ?) ON CONFLICT (archive_id) DO UPDATE SET user_id = excluded.user_id, "
                     "revision = excluded.revision, workfile_name = excluded.workfile_name, "
                     "locked_at = excluded.locked_at");
    upsert.bind(1, archive).bind(2, user).bind(3, revision).bind(4, fullWorkfileName).bind(5, now()).run();
}

void dropLock(Database& db, std::int64_t archive) {
    Statement(db, "DELETE FROM archive_lock WHERE archive_id = ?").bind(1, archive).run();
}

}  // namespace

struct Store::Impl {
    explicit Impl(const std::filesystem::path& folder)
        : file(databaseFile(folder)), db(file, false), config(ServerConfig::load(settingsFile(folder))) {
        idleReaders.reserve(kMaxReaders);
        db.execute(kConnectionSettings);
        Statement application(db, "PRAGMA application_id");
        Statement version(db, "PRAGMA user_version");
        if (!application.step() || application.integer(0) != kApplicationId)
            throw Refusal(databaseFile(folder).string() + " is not a store of this server.");
        if (!version.step() || version.integer(0) != kSchemaVersion)
            throw Refusal(databaseFile(folder).string() + " has schema version " + std::to_string(version.integer(0)) +
                          "; this server reads version " + std::to_string(kSchemaVersion) + ".");
    }

    // Reads run on connections of their own: in WAL mode each sees every
    // commit made before it began, and neither waits for the writer nor
    // holds it up.
    template <class Operation>
    auto read(Operation&& operation) {
        ReaderLease lease{*this, takeReader()};
        return readOn(*lease.reader, operation);
    }

    // A read that no commit can overtake: on the write connection, under its
    // lock, so that no change commits (and is observed) while it runs.
    template <class Operation>
    auto readInOrder(Operation&& operation) {
        std::lock_guard guard(mutex);
        return readOn(db, operation);
    }

    template <class Operation>
    static auto readOn(Database& connection, Operation& operation) {
        Transaction transaction(connection, Transaction::Kind::Read);
        auto result = operation(connection);
        transaction.commit();
        return result;
    }

    std::unique_ptr<Database> takeReader() {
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
            auto reader = std::make_unique<Database>(file, false);
            reader->execute(kConnectionSettings);
            return reader;
        } catch (...) {
            lock.lock();
            --openReaders;
            readerFree.notify_one();
            throw;
        }
    }

    // A reader whose read failed goes back as well: its transaction has
    // rolled back.
    struct ReaderLease {
        Impl& impl;
        std::unique_ptr<Database> reader;
        ~ReaderLease() {
            std::lock_guard guard(impl.readersMutex);
            impl.idleReaders.push_back(std::move(reader));  // room reserved: cannot throw
            impl.readerFree.notify_one();
        }
    };

    // Each operation runs in a savepoint of its own, so that a refused or
    // failing one leaves nothing behind, and is committed before write
    // returns. Operations that come while a commit is under way wait in line;
    // the next of them commits the whole line in one transaction, so that
    // one flush to the disk serves them all. The observer hears of the
    // changes once they are committed, in the order the operations ran,
    // before any other call can commit more.
    template <class Operation>
    auto write(Operation&& operation) {
        using Result = decltype(operation(std::declval<Changes&>()));
        constexpr bool hasResult = !std::is_void_v<Result>;
        std::optional<std::conditional_t<hasResult, Result, bool>> result;
        PendingWrite pending;
        pending.run = [&](Changes& changes) {
            if constexpr (hasResult)
                result.emplace(operation(changes));
            else
                operation(changes);
        };
        std::unique_lock lock(lineMutex);
        line.push_back(&pending);
        if (committing) {
            // Woken once: done, or the first in line when a commit ended.
            lock.unlock();
            pending.woken.acquire();
            lock.lock();
        }
        if (!pending.done) {
            committing = true;
            std::vector<PendingWrite*> batch;
            batch.swap(line);
            lock.unlock();
            commit(batch);
            lock.lock();
            for (PendingWrite* write : batch) {
                write->done = true;
                if (write != &pending) write->woken.release();
            }
            committing = !line.empty();
            if (committing) line.front()->woken.release();
        }
        lock.unlock();
        if (pending.failure) std::rethrow_exception(pending.failure);
        if constexpr (hasResult) return std::move(*result);
    }

    struct PendingWrite {
        std::function<void(Changes&)> run;
        std::exception_ptr failure;
        bool done = false;
        std::binary_semaphore woken{0};
    };

    void commit(const std::vector<PendingWrite*>& batch) {
        std::lock_guard guard(mutex);
        std::vector<Changes> changes;
        try {
            changes.resize(batch.size());
            Transaction transaction(db, Transaction::Kind::Write);
            for (std::size_t i = 0; i < batch.size(); ++i) {
                db.execute("SAVEPOINT operation");
                try {
                    batch[i]->run(changes[i]);
                } catch (...) {
                    batch[i]->failure = std::current_exception();
                    changes[i].clear();
                    db.execute("ROLLBACK TO operation");
                }
                db.execute("RELEASE operation");
            }
            transaction.commit();
        } catch (...) {
            // The transaction itself failed: nothing of it was kept.
            for (PendingWrite* write : batch)
                if (!write->failure) write->failure = std::current_exception();
            return;
        }
        if (observer)
            for (const auto& operationChanges : changes)
                for (const auto& change : operationChanges) observer(change);
    }

    const std::filesystem::path file;
    Database db;  // the write connection
    ServerConfig config;
    std::mutex mutex;  // the write connection, and the observer's calls
    std::function<void(const ArchiveChange&)> observer;
    // The writes waiting for a commit, and whether one is under way (or
    // handed on to the first in line).
    std::mutex lineMutex;
    std::vector<PendingWrite*> line;
    bool committing = false;
    // Read connections, opened as reads need them: as many as reads run at
    // once, up to a bound.
    static constexpr int kMaxReaders = 8;
    std::mutex readersMutex;
    std::condition_variable readerFree;
    std::vector<std::unique_ptr<Database>> idleReaders;
    int openReaders = 0;
};

std::filesystem::path Store::databaseFile(const std::filesystem::path& folder) { return folder / "store.db"; }

std::filesystem::path Store::settingsFile(const std::filesystem::path& folder) { return folder / "server.properties"; }

void Store::create(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    auto file = databaseFile(folder);
    if (std::filesystem::exists(file)) throw Refusal("A store already exists in " + folder.string() + ".");
    try {
        Database db(file, true);
        db.execute("PRAGMA journal_mode = WAL");
        db.execute(kConnectionSettings);
        Transaction transaction(db, Transaction::Kind::Write);
        db.execute(kSchema);
        db.execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        db.execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        transaction.commit();
    } catch (...) {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
        throw;
    }
    // An administrator's settings from an earlier store stay as they are.
    auto settings = settingsFile(folder);
    if (!std::filesystem::exists(settings)) {
        std::ofstream out(settings, std::ios::binary);
        out << ServerConfig::defaultText();
        if (!out.flush()) throw DatabaseError("cannot write " + settings.string());
    }
}

Store::Store(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(databaseFile(folder))) throw Refusal("No store in " + folder.string() + ".");
    impl_ = std::make_unique<Impl>(folder);
}

Store::~Store() = default;

void Store::setChangeObserver(std::function<void(const ArchiveChange&)> observer) {
    std::lock_guard guard(impl_->mutex);
    impl_->observer = std::move(observer);
}

void Store::addUser(const std::string& name, const PasswordHash& password) {
    // Commas would split the lists of user names that clients are sent.
    checkName("user name", name, ",");
    impl_->write([&](Changes&) {
        if (Statement(impl_->db, "SELECT 1 FROM user WHERE name = ?").bind(1, name).step())
            throw Refusal("User " + inQuotes(name) + " already exists.");
        Statement(impl_->db, "INSERT INTO user (name, salt, hash, iterations) VALUES (?, ?, ?, ?)")
            .bind(1, name)
            .bindBlob(2, password.salt)
            .bindBlob(3, password.hash)
            .bind(4, password.iterations)
            .run();
    });
}

int Store::removeUser(const std::string& name) {
    return impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto user = userId(db, name);
        std::vector<std::int64_t> locked;
        Statement locks(db, "SELECT archive_id FROM archive_lock WHERE user_id = ?");
        locks.bind(1, user);
        while (locks.step()) locked.push_back(locks.integer(0));
        Statement(db, "DELETE FROM user WHERE id = ?").bind(1, user).run();
        for (auto archive : locked)
            changes.push_back({ArchiveChange::Kind::Unlocked, directoryOf(db, archive), {}, summaryOf(db, archive)});
        return static_cast<int>(locked.size());
    });
}

void Store::login(const std::string& name, std::string_view passwordDigest) {
    auto stored = impl_->read([&](Database& db) -> std::optional<PasswordHash> {
        Statement query(db, "SELECT salt, hash, iterations FROM user WHERE name = ?");
        if (!query.bind(1, name).step()) return std::nullopt;
        return PasswordHash{query.blob(0), query.blob(1), static_cast<std::uint32_t>(query.integer(2))};
    });
    // The slow hash runs outside the store's lock, and for an unknown user
    // too, so that the answer's timing does not tell which names exist.
    PasswordHash decoy{std::string(16, '\0'), std::string(32, '\0'), kPasswordIterations};
    bool accepted = matches(stored ? *stored : decoy, passwordDigest) && stored.has_value();
    if (!accepted) throw Refusal("Wrong user name or password.");
}

void Store::addProject(const std::string& name, const std::map<std::string, std::string>& properties) {
    checkName("project name", name);
    for (const auto& property : properties) checkName("property name", property.first);
    impl_->write([&](Changes&) {
        auto& db = impl_->db;
        if (Statement(db, "SELECT 1 FROM project WHERE name = ?").bind(1, name).step())
            throw Refusal("Project " + inQuotes(name) + " already exists.");
        Statement insert(db, "INSERT INTO project (name) VALUES (?) RETURNING id");
        insert.bind(1, name).step();
        auto project = insert.integer(0);
        for (const auto& [key, value] : properties)
            Statement(db, "INSERT INTO project_property (project_id, key, value) VALUES (?, ?, ?)")
                .bind(1, project)
                .bind(2, key)
                .bind(3, value)
                .run();
        Statement(db, "INSERT INTO project_view (project_id, name) VALUES (?, 'Trunk')").bind(1, project).run();
    });
}

void Store::addView(const std::string& project, const std::string& view) {
    checkName("view name", view);
    impl_->write([&](Changes&) {
        auto& db = impl_->db;
        auto id = projectId(db, project);
        if (Statement(db, "SELECT 1 FROM project_view WHERE project_id = ? AND name = ?")
                .bind(1, id)
                .bind(2, view)
                .step())
            throw Refusal("View " + inQuotes(view) + " already exists in project " + inQuotes(project) + ".");
        Statement(db, "INSERT INTO project_view (project_id, name) VALUES (?, ?)").bind(1, id).bind(2, view).run();
    });
}

std::vector<Project> Store::listProjects() {
    return impl_->read([&](Database& db) {
        std::vector<Project> projects;
        Statement query(db,
                        "SELECT p.name, pp.key, pp.value FROM project p "
                        "LEFT JOIN project_property pp ON pp.project_id = p.id ORDER BY p.name, pp.key");
        while (query.step()) {
            if (projects.empty() || projects.back().name != query.text(0))
                projects.push_back(Project{query.text(0), {}});
            if (!query.isNull(1)) projects.back().properties[query.text(1)] = query.text(2);
        }
        return projects;
    });
}

std::vector<ArchiveSummary> Store::listDirectory(const DirectoryKey& directory) {
    return impl_->read([&](Database& db) { return listingOf(db, directory); });
}

void Store::listDirectory(const DirectoryKey& directory,
                          const std::function<void(const std::vector<ArchiveSummary>&)>& receive) {
    // Inside the read, under the lock every commit takes.
    impl_->readInOrder([&](Database& db) {
        receive(listingOf(db, directory));
        return true;
    });
}

ArchiveInfo Store::archiveInfo(const DirectoryKey& directory, const std::string& shortWorkfileName) {
    return impl_->read([&](Database& db) { return infoOf(db, archiveId(db, directory, shortWorkfileName)); });
}

ArchiveInfo Store::createArchive(const DirectoryKey& directory, const std::string& user, const NewArchive& archive) {
    checkWorkfileName(archive.shortWorkfileName);
    return impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        userId(db, user);  // acts only for a user the store knows
        auto view = viewId(db, directory);
        Statement(db, "INSERT INTO directory (view_id, appended_path) VALUES (?, ?) ON CONFLICT DO NOTHING")
            .bind(1, view)
            .bind(2, directory.appendedPath)
            .run();
        auto folder = *directoryId(db, view, directory.appendedPath);
        if (findArchive(db, folder, archive.shortWorkfileName))
            throw Refusal("An archive for " + inQuotes(archive.shortWorkfileName) + " already exists.");
        const auto& config = impl_->config;
        Statement insert(db,
                         "INSERT INTO archive (directory_id, name_key, name, attributes, owner, description, "
                         "comment_prefix) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id");
        insert.bind(1, folder)
            .bind(2, lowerCase(archive.shortWorkfileName))
            .bind(3, archive.shortWorkfileName)
            .bind(4, archive.attributeBits.value_or(config.attributesFor(archive.shortWorkfileName, archive.content)))
            .bind(5, user)
            .bind(6, archive.archiveDescription)
            .bind(7, config.commentPrefixFor(archive.shortWorkfileName))
            .step();
        auto id = insert.integer(0);
        insertRevision(db, id, 1, user, archive.archiveDescription, archive.workfileTimestamp, archive.content);
        auto info = infoOf(db, id);
        changes.push_back({ArchiveChange::Kind::Created, directory, {}, info.summary});
        return info;
    });
}

FetchedRevision Store::getRevision(const DirectoryKey& directory, const std::string& shortWorkfileName,
                                   const RevisionChoice& choice) {
    return impl_->read([&](Database& db) {
        auto id = archiveId(db, directory, shortWorkfileName);
        FetchedRevision fetched{infoOf(db, id), 0, {}};
        fetched.revision = resolve(db, id, fetched.info.summary, choice);
        Statement content(db, "SELECT content FROM revision WHERE archive_id = ? AND number = ?");
        content.bind(1, id).bind(2, fetched.revision).step();
        fetched.content = content.blob(0);
        return fetched;
    });
}

ArchiveInfo Store::checkIn(const DirectoryKey& directory, const std::string& user, const CheckIn& checkIn) {
    if (checkIn.labelString && checkIn.labelString->empty()) throw Refusal("A label must not be empty.");
    return impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto id = archiveId(db, directory, checkIn.shortWorkfileName);
        auto uid = userId(db, user);
        auto before = summaryOf(db, id);
        refuseObsolete(before);
        refuseOthersLock(before, user);
        bool holdsLock = before.lock.has_value();
        if (!holdsLock && (before.attributeBits & attribute::CHECKLOCK))
            throw Refusal("Checking in " + inQuotes(before.shortWorkfileName) + " needs your lock on it.");

        int number = before.defaultRevision + 1;
        if (number > kMaxRevision)
            throw Refusal(inQuotes(before.shortWorkfileName) + " has reached the last revision, 1." +
                          std::to_string(kMaxRevision) + ".");
        insertRevision(db, id, number, user, checkIn.checkInComment, checkIn.workfileTimestamp, checkIn.content);
        if (checkIn.labelString)
            Statement(db,
                      "INSERT INTO label (archive_id, label, revision) VALUES (?, ?, ?) "
                      "ON CONFLICT (archive_id, label) DO UPDATE SET revision = excluded.revision")
                .bind(1, id)
                .bind(2, *checkIn.labelString)
                .bind(3, number)
                .run();
        if (checkIn.lockFlag)
            putLock(db, id, uid, number, checkIn.fullWorkfileName);
        else if (holdsLock)
            dropLock(db, id);

        auto info = infoOf(db, id);
        changes.push_back({ArchiveChange::Kind::CheckedIn, directory, {}, info.summary});
        return info;
    });
}

ArchiveSummary Store::lock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                           const std::string& revisionString, const std::string& fullWorkfileName) {
    return impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto id = archiveId(db, directory, shortWorkfileName);
        auto uid = userId(db, user);
        auto before = summaryOf(db, id);
        refuseObsolete(before);
        refuseOthersLock(before, user);
        putLock(db, id, uid, resolve(db, id, before, RevisionChoice{false, revisionString}), fullWorkfileName);
        auto after = summaryOf(db, id);
        changes.push_back({ArchiveChange::Kind::Locked, directory, {}, after});
        return after;
    });
}

ArchiveSummary Store::unlock(const DirectoryKey& directory, const std::string& user,
                             const std::string& shortWorkfileName) {
    return impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto id = archiveId(db, directory, shortWorkfileName);
        userId(db, user);
        auto before = summaryOf(db, id);
        if (!before.lock) throw Refusal(inQuotes(before.shortWorkfileName) + " is not locked.");
        refuseOthersLock(before, user);
        dropLock(db, id);
        auto after = summaryOf(db, id);
        changes.push_back({ArchiveChange::Kind::Unlocked, directory, {}, after});
        return after;
    });
}

ArchiveSummary Store::setObsolete(const DirectoryKey& directory, const std::string& user,
                                  const std::string& shortWorkfileName, bool obsolete) {
    return impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto id = archiveId(db, directory, shortWorkfileName);
        userId(db, user);
        auto before = summaryOf(db, id);
        refuseOthersLock(before, user);
        // An obsolete archive takes no check-in, so the user's lock would only be in the way.
        bool releasesLock = obsolete && before.lock;
        if (before.obsoleteFlag == obsolete && !releasesLock) return before;
        if (releasesLock) dropLock(db, id);
        Statement(db, "UPDATE archive SET obsolete = ? WHERE id = ?").bind(1, obsolete ? 1 : 0).bind(2, id).run();
        auto after = summaryOf(db, id);
        changes.push_back({ArchiveChange::Kind::ObsoleteChanged, directory, {}, after});
        return after;
    });
}

ArchiveSummary Store::rename(const DirectoryKey& directory, const std::string& user,
                             const std::string& oldShortWorkfileName, const std::string& newShortWorkfileName) {
    checkWorkfileName(newShortWorkfileName);
    return impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto id = archiveId(db, directory, oldShortWorkfileName);
        userId(db, user);
        auto before = summaryOf(db, id);
        refuseOthersLock(before, user);
        Statement taken(db,
                        "SELECT 1 FROM archive WHERE directory_id = (SELECT directory_id FROM archive WHERE id = ?) "
                        "AND name_key = ? AND id <> ?");
        if (taken.bind(1, id).bind(2, lowerCase(newShortWorkfileName)).bind(3, id).step())
            throw Refusal("An archive for " + inQuotes(newShortWorkfileName) + " already exists.");
        Statement(db, "UPDATE archive SET name = ?, name_key = ? WHERE id = ?")
            .bind(1, newShortWorkfileName)
            .bind(2, lowerCase(newShortWorkfileName))
            .bind(3, id)
            .run();
        // The lock names the workfile by its full name; it follows the rename.
        if (before.lock) {
            auto workfile = before.lock->lockedWorkfileName;
            auto oldName = before.shortWorkfileName;
            if (workfile.size() >= oldName.size() &&
                lowerCase(workfile.substr(workfile.size() - oldName.size())) == lowerCase(oldName))
                Statement(db, "UPDATE archive_lock SET workfile_name = ? WHERE archive_id = ?")
                    .bind(1, workfile.substr(0, workfile.size() - oldName.size()) + newShortWorkfileName)
                    .bind(2, id)
                    .run();
        }
        auto after = summaryOf(db, id);
        changes.push_back({ArchiveChange::Kind::Renamed, directory, before.shortWorkfileName, after});
        return after;
    });
}

}  // namespace server
