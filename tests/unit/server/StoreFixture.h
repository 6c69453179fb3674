// A store in a fresh folder with the users alice and bob, the project P and
// its directory src in view Trunk, recording the changes it reports; and the
// store's operations as tests call them: back with their result once it is
// on the disk. The store is SQLite's, or one whose database is a fresh one
// on the tests' PostgreSQL cluster.
#pragma once

#include "server/Digest.h"
#include "server/Store.h"
#include "tests/PostgresCluster.h"
#include "tests/unit/server/StoreKind.h"
#include "tests/unit/server/TempDir.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

// The reason of the Refusal an operation throws; empty when it is not refused.
inline std::string refusalOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const server::Refusal& refusal) {
        return refusal.reason();
    }
    return {};
}

inline server::Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string textOf(const server::SharedBytes& bytes) { return std::string(server::textView(*bytes)); }
// A content as a get found it, held or read from the store.
inline std::string textOf(const server::MessagePart& part) {
    if (!part.stored) return textOf(part.bytes);
    std::string text(part.size(), '\0');
    part.stored->read(0, reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    return text;
}

namespace awaited {

// What the operation hands its Reply, once its commit is durable.
template <class Result, class Operation>
Result resultOf(server::Store& store, Operation operation) {
    std::optional<Result> result;
    server::CommitNumber commit = 0;
    operation([&](const Result& given) {
        result = given;
        return server::Delivery([&](server::CommitNumber after) { commit = after; });
    });
    store.waitDurable(commit);
    return *result;
}

// NewArchive and CheckIn with texts for contents.
struct Archive {
    std::string shortWorkfileName, content, archiveDescription;
    std::int64_t workfileTimestamp = 0;
    std::optional<std::uint32_t> attributeBits;
};
struct Change {
    std::string shortWorkfileName, fullWorkfileName, content, checkInComment;
    bool lockFlag = false;
    std::optional<std::string> labelString;
    std::int64_t workfileTimestamp = 0;
};

inline server::ArchiveInfo createArchive(server::Store& store, const server::DirectoryKey& directory,
                                         const std::string& user, const Archive& archive) {
    return resultOf<server::ArchiveInfo>(store, [&](auto reply) {
        store.createArchive(directory, user,
                            {archive.shortWorkfileName, bytesOf(archive.content), archive.archiveDescription,
                             archive.workfileTimestamp, archive.attributeBits},
                            reply);
    });
}
inline server::ArchiveInfo checkIn(server::Store& store, const server::DirectoryKey& directory,
                                   const std::string& user, const Change& change) {
    return resultOf<server::ArchiveInfo>(store, [&](auto reply) {
        store.checkIn(directory, user,
                      {change.shortWorkfileName, change.fullWorkfileName, bytesOf(change.content),
                       change.checkInComment, change.lockFlag, change.labelString, change.workfileTimestamp},
                      reply);
    });
}
inline server::ArchiveSummary lock(server::Store& store, const server::DirectoryKey& directory,
                                   const std::string& user, const std::string& name, const std::string& revision,
                                   const std::string& fullWorkfileName) {
    return resultOf<server::ArchiveSummary>(
        store, [&](auto reply) { store.lock(directory, user, name, revision, fullWorkfileName, reply); });
}
inline server::ArchiveSummary unlock(server::Store& store, const server::DirectoryKey& directory,
                                     const std::string& user, const std::string& name) {
    return resultOf<server::ArchiveSummary>(store, [&](auto reply) { store.unlock(directory, user, name, reply); });
}
inline server::ArchiveSummary setObsolete(server::Store& store, const server::DirectoryKey& directory,
                                          const std::string& user, const std::string& name, bool obsolete) {
    return resultOf<server::ArchiveSummary>(
        store, [&](auto reply) { store.setObsolete(directory, user, name, obsolete, reply); });
}
inline server::ArchiveSummary rename(server::Store& store, const server::DirectoryKey& directory,
                                     const std::string& user, const std::string& oldName, const std::string& newName) {
    return resultOf<server::ArchiveSummary>(
        store, [&](auto reply) { store.rename(directory, user, oldName, newName, reply); });
}
inline std::vector<server::ArchiveSummary> listDirectory(server::Store& store, const server::DirectoryKey& directory) {
    return resultOf<std::vector<server::ArchiveSummary>>(
        store, [&](auto reply) { store.listDirectory(directory, reply); });
}
inline server::ArchiveInfo archiveInfo(server::Store& store, const server::DirectoryKey& directory,
                                       const std::string& name) {
    return resultOf<server::ArchiveInfo>(store, [&](auto reply) { store.archiveInfo(directory, name, reply); });
}
inline server::FetchedRevision getRevision(server::Store& store, const server::DirectoryKey& directory,
                                           const std::string& name, const server::RevisionChoice& choice) {
    return resultOf<server::FetchedRevision>(store,
                                             [&](auto reply) { store.getRevision(directory, name, choice, reply); });
}

}  // namespace awaited

// Runs SQL on the SQLite database in that file.
inline void executeSqlIn(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

struct RefusalCase {
    const char* what;
    std::function<void()> operation;
    std::string reason;
};

class StoreFixture : public ::testing::Test {
protected:
    explicit StoreFixture(StoreKind kind = StoreKind::Sqlite) : kind(kind) {}

    // Few iterations: these tests are about the store, not the hash's cost.
    static constexpr std::uint32_t kFastIterations = 1000;

    void SetUp() override {
        if (kind == StoreKind::Postgres) database.emplace();
        server::Store::create(dir.path(), database ? database->url() : "");
        store = server::Store::open(dir.path());
        addUser("alice", "alice-pw");
        addUser("bob", "bob-pw");
        store->addProject("P", {});
        store->setChangeObserver(
            [this](const server::ArchiveChange& change, server::CommitNumber) { changes.push_back(change); });
    }

    // Runs SQL on the store's database behind the store's back, in the
    // dialect of its kind.
    void executeSql(const std::string& onSqlite, const std::string& onPostgres) const {
        if (kind == StoreKind::Postgres) return postgres::execute(database->url(), onPostgres);
        executeSqlIn(server::Store::databaseFile(dir.path()), onSqlite);
    }
    void executeSql(const std::string& sql) const { executeSql(sql, sql); }

    void addUser(const std::string& name, const std::string& password) {
        store->addUser(name, server::hashPasswordDigest(server::sha1(password), kFastIterations));
    }

    server::ArchiveInfo create(const std::string& name, const std::string& content = "one\n",
                               std::optional<std::uint32_t> attributes = std::nullopt,
                               const std::string& user = "alice") {
        return awaited::createArchive(*store, src, user, {name, content, "first", 100, attributes});
    }

    server::ArchiveInfo checkIn(const std::string& user, const std::string& name, const std::string& content,
                                bool lockFlag = false, std::optional<std::string> label = std::nullopt) {
        return awaited::checkIn(*store, src, user,
                                {name, "C:\\work\\src\\" + name, content, "change " + content, lockFlag, label, 200});
    }

    server::ArchiveSummary lock(const std::string& user, const std::string& name,
                                const std::string& revision = server::kDefaultRevision) {
        return awaited::lock(*store, src, user, name, revision, "C:\\work\\src\\" + name);
    }

    std::string contentOf(const std::string& name, server::RevisionChoice choice) {
        return textOf(awaited::getRevision(*store, src, name, choice).content);
    }

    const StoreKind kind;
    TempDir dir;
    std::optional<postgres::Database> database;  // of a PostgreSQL store
    std::unique_ptr<server::Store> store;
    std::vector<server::ArchiveChange> changes;
    const server::DirectoryKey src{"P", "Trunk", "src"};
};
