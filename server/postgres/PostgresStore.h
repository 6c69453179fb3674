// The store in a PostgreSQL database, which any number of servers serve at
// once: the database decides every operation, and each server tells its
// followers of every committed change, its own and the others', the same way.
//
// Writes are ordered by one counter row: each write transaction locks it
// first (SELECT … FOR UPDATE), which holds off the writers of every server
// until it commits, and takes its numbers from it last, so the counter's
// order is the commit order. It records what it changed under its number
// in the changes table and notifies in the same transaction. The writes of
// one server that wait at once are committed together, each in a
// savepoint; those not refused take a number each, in order. Each server listens
// on a connection of its own and, on a notification or when it is back
// after a loss, reads the changes after the last one it handed on, in
// order, and hands them on: the observer's calls, then the answers that wait
// for that commit. An operation returns once its answer has been handed on.
//
// Nothing answers from a cache but the revision headers, which never change.
// Connections are pooled, up to postgres.connections; when the database
// cannot be reached, operations are refused with libpq's reason.
#pragma once

#include "server/ServerConfig.h"
#include "server/Store.h"

namespace server {

class PostgresStore final : public Store {
public:
    static constexpr const char* kBackupRefusal =
        "A store on PostgreSQL is backed up and restored with PostgreSQL's own tools (pg_dump and "
        "pg_restore), not by zarn-server.";

    // Creates the schema in the database; refuses one that holds a store.
    static void create(const std::string& connection);
    // The store of the folder whose settings are `config`.
    PostgresStore(const std::filesystem::path& folder, const ServerConfig& config);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    std::string description() const override;
    void openReadConnections() override;
    void setChangeObserver(std::function<void(const ArchiveChange&, CommitNumber)> observer) override;
    void setHeaderEncoder(HeaderEncoder encoder) override;
    // Handed on: the database made it durable at its commit.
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

    std::vector<std::string> listUsers() override;
    void setPassword(const std::string& name, const PasswordHash& password) override;
    std::map<std::string, std::vector<std::string>> listViews() override;
    std::vector<HeldLock> listLocks(const std::string& project = {}) override;
    // Refused: kBackupRefusal.
    void backup(const std::filesystem::path& destination) override;
    std::vector<std::string> check() override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
