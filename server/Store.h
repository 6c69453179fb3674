// The server's store: users, projects and their views, directories and the
// archives in them, kept in one SQLite file in the store folder.
//
// Every operation is atomic: a failure midway leaves nothing behind. A
// committed revision is never changed or removed: the store keeps the
// revision headers of recently used archives in memory.
// Operations of several threads that wait at once are committed together,
// each in a savepoint of its own. A commit does not wait for the disk: one
// flush, made beside the next commits, makes every commit before it
// durable, and whatever tells of a commit waits for that (waitDurable).
// Operations on archives act for a user, normally the one a connection
// logged in as, and check that user's rights. A refused operation throws
// Refusal with the reason for the client; a failing database throws
// DatabaseError. Safe to call from many threads: writes are serialised,
// reads run beside them and beside each other.
//
// What an archive operation's caller sends its client comes from the
// operation through a Reply, so that it always shows the state of the
// archive the client was last told of, or a newer one:
// - for a change, it is built inside the operation (a failure to build it
//   undoes the change) and handed on right after the change's own
//   notifications, before any later commit;
// - for a read, it is handed on under the same lock, and built again from
//   the newest state when the archive changed while it was read.
#pragma once

#include "server/Errors.h"
#include "server/Model.h"
#include "server/Password.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class Database;

// Hands an answer on, with the commit it must not reach the client before.
using Delivery = std::function<void(CommitNumber)>;
// Builds the answer from an operation's result; an empty Delivery sends nothing.
template <class Result>
using Reply = std::function<Delivery(const Result&)>;

class Store {
public:
    // Creates the folder if needed, the database in it and the settings file
    // with its defaults; refuses when the folder already holds a store.
    static void create(const std::filesystem::path& folder);
    // Opens an existing store; refuses a folder without one.
    explicit Store(const std::filesystem::path& folder);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens every read connection now, instead of as reads need them.
    void openReadConnections();

    // The schema version of the stores this server makes; older ones are
    // brought up to it when opened.
    static int schemaVersion();
    static std::filesystem::path databaseFile(const std::filesystem::path& folder);
    static std::filesystem::path settingsFile(const std::filesystem::path& folder);

    // Called after each committed change to an archive, in commit order, with
    // further commits held off until it returns: it must be quick, must not
    // throw and must not call back into the store. The observer has the
    // duties of a Delivery too.
    void setChangeObserver(std::function<void(const ArchiveChange&, CommitNumber)> observer);

    // Encodes revision headers as clients read them, newest first: those of
    // `newer` (given oldest first), then `older`, the encoded headers of the
    // revisions before them.
    using HeaderEncoder = std::function<SharedBytes(std::span<const Revision> newer, const SharedBytes& older)>;
    // Every history the store makes from now on keeps its encoded headers
    // (History::encodedHeaders), a longer one encoding only the revisions
    // it adds. Set before the store serves; without it, histories keep none.
    void setHeaderEncoder(HeaderEncoder encoder);

    // The newest commit that is on the disk.
    CommitNumber durable() const;
    // Waits until the commit is on the disk; throws DatabaseError when the
    // disk refused it. Every waiter wakes at once when a flush ends.
    void waitDurable(CommitNumber commit);

    // Users, projects and views: these return once the change is durable.
    // Names are non-empty, without control characters or commas; user names
    // are also printable, without blanks and at most limit::kUserName bytes.
    void addUser(const std::string& name, const PasswordHash& password);
    // Releases the user's locks; answers how many there were. A running
    // server, in this process or another, learns of it through
    // takeOutsideChanges.
    int removeUser(const std::string& name);
    // What was changed beside the server's own operations, for the server
    // to act on, once: the released locks, reported to the change observer
    // as changes, and the names of the removed users, returned.
    std::vector<std::string> takeOutsideChanges();
    // Accepts the SHA-1 password digest a client sends; refuses unknown users
    // and wrong digests alike, with one reason and in about the same time,
    // that of the hash of the user with the most iterations. A few hashes
    // run at once; more wait for their turn.
    void login(const std::string& name, std::string_view passwordDigest);

    // Projects, each created with the view "Trunk".
    void addProject(const std::string& name, const std::map<std::string, std::string>& properties);
    void addView(const std::string& project, const std::string& view);
    std::vector<Project> listProjects();

    // The archives of a directory, obsolete ones included, by lower-case
    // name. A directory that holds no archive yet is empty, not unknown. The
    // answer is handed on before any later change commits: a caller that
    // starts to follow the directory's changes in its Delivery neither
    // misses one nor hears of one the listing already holds.
    void listDirectory(const DirectoryKey& directory, const Reply<std::vector<ArchiveSummary>>& reply);
    void archiveInfo(const DirectoryKey& directory, const std::string& shortWorkfileName,
                     const Reply<ArchiveInfo>& reply);
    void getRevision(const DirectoryKey& directory, const std::string& shortWorkfileName, const RevisionChoice& choice,
                     const Reply<FetchedRevision>& reply);

    // Archives are named within their directory by the lower-case short
    // workfile name; the name as given is kept for display. Adding the file
    // of an obsolete archive revives it: a new revision with the content,
    // after its history, told of as a created archive.
    void createArchive(const DirectoryKey& directory, const std::string& user, NewArchive archive,
                       const Reply<ArchiveInfo>& reply);
    // A new revision after the newest, up to kMaxRevision. Needs the user's
    // lock when the archive checks locks, and never passes another user's
    // lock. The lock is released, or kept on the new revision.
    void checkIn(const DirectoryKey& directory, const std::string& user, CheckIn checkIn,
                 const Reply<ArchiveInfo>& reply);
    // `revisionString` is 1.n or kDefaultRevision. Locking again what the user
    // already holds moves the lock there.
    void lock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
              const std::string& revisionString, const std::string& fullWorkfileName,
              const Reply<ArchiveSummary>& reply);
    void unlock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                const Reply<ArchiveSummary>& reply);
    // Marks (or unmarks) the archive; it stays in its directory. Releases the
    // user's own lock; refused while another user holds one. Marking it as
    // it is changes nothing and tells of no change.
    void setObsolete(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                     bool obsolete, const Reply<ArchiveSummary>& reply);
    void rename(const DirectoryKey& directory, const std::string& user, const std::string& oldShortWorkfileName,
                const std::string& newShortWorkfileName, const Reply<ArchiveSummary>& reply);

    // Administration (StoreAdministration.cpp), beside a server that serves
    // the store from another process.
    std::vector<std::string> listUsers();
    // A new password for the user, whose locks stay; sessions already
    // logged in go on.
    void setPassword(const std::string& name, const PasswordHash& password);
    // The views of each project, by project name.
    std::map<std::string, std::vector<std::string>> listViews();
    // Every lock, or those of one project, by project, view, folder and file.
    std::vector<HeldLock> listLocks(const std::string& project = {});
    // A consistent copy of the store, as of one moment while it is changing,
    // with its settings file, into the new folder `destination`.
    void backup(const std::filesystem::path& destination);
    // A store made from a backup in the new folder `folder` (one that holds
    // no store and that no process uses), brought up to this server's
    // schema version.
    static void restore(const std::filesystem::path& backup, const std::filesystem::path& folder);
    // What is wrong with the store: SQLite's integrity check, the foreign
    // keys and the rules of the schema that are cheap to check. Empty when
    // nothing is.
    std::vector<std::string> check();

private:
    // Runs in a read transaction, or as a write that returns once durable.
    void readWith(const std::function<void(Database&)>& operation);
    void writeWith(const std::function<void(Database&)>& operation);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
