// The store in one SQLite file in the store folder.
//
// The store keeps the revision headers of recently used archives in memory.
// Operations of several threads that wait at once are committed together,
// each in a savepoint of its own. A commit does not wait for the disk: one
// flush, made beside the next commits, makes every commit before it
// durable, and whatever tells of a commit waits for that (waitDurable).
// Writes are serialised; reads run beside them and beside each other.
#pragma once

#include "server/Store.h"

namespace server {

class Database;

class SqliteStore final : public Store {
public:
    // Creates the database in the folder; refuses when it holds one.
    static void create(const std::filesystem::path& folder);
    // Opens an existing store; refuses a folder without one.
    explicit SqliteStore(const std::filesystem::path& folder);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // The copy a backup made into `folder`, made a store there.
    static void restore(const std::filesystem::path& backup, const std::filesystem::path& folder);

    std::string description() const override;
    void openReadConnections() override;
    void setChangeObserver(std::function<void(const ArchiveChange&, CommitNumber)> observer) override;
    void setHeaderEncoder(HeaderEncoder encoder) override;
    CommitNumber durable() const override;
    void waitDurable(CommitNumber commit) override;

    void addUser(const std::string& name, const PasswordHash& password) override;
    int removeUser(const std::string& name) override;
    std::vector<std::string> takeOutsideChanges() override;
    void login(const std::string& name, std::string_view passwordDigest) override;

    void addProject(const std::string& name, const std::map<std::string, std::string>& properties) override;
    void addView(const std::string& project, const std::string& view) override;
    std::vector<Project> listProjects() override;

    void listDirectory(const DirectoryKey& directory, const Reply<std::vector<ArchiveSummary>>& reply) override;
    void archiveInfo(const DirectoryKey& directory, const std::string& shortWorkfileName,
                     const Reply<ArchiveInfo>& reply) override;
    void getRevision(const DirectoryKey& directory, const std::string& shortWorkfileName, const RevisionChoice& choice,
                     const Reply<FetchedRevision>& reply) override;

    void createArchive(const DirectoryKey& directory, const std::string& user, NewArchive archive,
                       const Reply<ArchiveInfo>& reply) override;
    void checkIn(const DirectoryKey& directory, const std::string& user, CheckIn checkIn,
                 const Reply<ArchiveInfo>& reply) override;
    void lock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
              const std::string& revisionString, const std::string& fullWorkfileName,
              const Reply<ArchiveSummary>& reply) override;
    void unlock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                const Reply<ArchiveSummary>& reply) override;
    void setObsolete(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                     bool obsolete, const Reply<ArchiveSummary>& reply) override;
    void rename(const DirectoryKey& directory, const std::string& user, const std::string& oldShortWorkfileName,
                const std::string& newShortWorkfileName, const Reply<ArchiveSummary>& reply) override;

    // Administration (StoreAdministration.cpp).
    std::vector<std::string> listUsers() override;
    void setPassword(const std::string& name, const PasswordHash& password) override;
    std::map<std::string, std::vector<std::string>> listViews() override;
    std::vector<HeldLock> listLocks(const std::string& project = {}) override;
    void backup(const std::filesystem::path& destination) override;
    // Also SQLite's integrity check.
    std::vector<std::string> check() override;

private:
    // Runs in a read transaction, or as a write that returns once durable.
    void readWith(const std::function<void(Database&)>& operation);
    void writeWith(const std::function<void(Database&)>& operation);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
