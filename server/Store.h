// The server's store: users, projects and their views, directories and the
// archives in them. Two stores keep them: one SQLite file in the store
// folder (SqliteStore, the default), or a PostgreSQL database that the
// folder's settings name and that several servers may serve at once
// (PostgresStore). This is what both do.
//
// Every operation is atomic: a failure midway leaves nothing behind. A
// committed revision is never changed or removed. Whatever tells of a
// commit waits until it is durable (waitDurable).
// Operations on archives act for a user, normally the one a connection
// logged in as, and check that user's rights. A refused operation throws
// Refusal with the reason for the client; a failing database throws
// DatabaseError. Safe to call from many threads.
//
// What an archive operation's caller sends its client comes from the
// operation through a Reply, so that it always shows the state of the
// archive the client was last told of, or a newer one:
// - for a change, it is built inside the operation (a failure to build it
//   undoes the change) and handed on right after the change's own
//   notifications, before any later commit;
// - for a read, it is handed on under the same lock, and built again from
//   the newest state when the archive changed while it was read.
// Either way it is handed on before the operation returns.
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

// Hands an answer on, with the commit it must not reach the client before.
using Delivery = std::function<void(CommitNumber)>;
// Builds the answer from an operation's result; an empty Delivery sends nothing.
template <class Result>
using Reply = std::function<Delivery(const Result&)>;

class Store {
public:
    // Creates the folder if needed and the settings file with its defaults,
    // and the store: a database file in the folder, or, given a connection
    // text (a libpq URL or keywords), the schema in that PostgreSQL
    // database, which the settings then name. Refuses a folder or a
    // database that already holds a store.
    static void create(const std::filesystem::path& folder, const std::string& postgresConnection = {});
    // Opens the store of an existing folder, whichever it is; refuses a
    // folder without one.
    static std::unique_ptr<Store> open(const std::filesystem::path& folder);
    // Whether the folder's settings name a PostgreSQL database.
    static bool onPostgres(const std::filesystem::path& folder);
    virtual ~Store() = default;

    // The schema version of the stores this server makes; older ones are
    // brought up to it when opened.
    static int schemaVersion();
    static std::filesystem::path databaseFile(const std::filesystem::path& folder);
    static std::filesystem::path settingsFile(const std::filesystem::path& folder);

    // What the store is kept in, for the log: the database file, or the
    // PostgreSQL database without its password.
    virtual std::string description() const = 0;

    // Opens every connection reads need now, instead of as they need them.
    virtual void openReadConnections() = 0;

    // Called after each committed change to an archive, in commit order, with
    // further commits held off until it returns: it must be quick, must not
    // throw and must not call back into the store. The observer has the
    // duties of a Delivery too.
    virtual void setChangeObserver(std::function<void(const ArchiveChange&, CommitNumber)> observer) = 0;

    // Encodes revision headers as clients read them (History::HeaderEncoder).
    using HeaderEncoder = History::HeaderEncoder;
    // Every history the store makes from now on keeps its encoded headers
    // (History::encodedHeaders()), a longer one encoding only the revisions
    // it adds. Set before the store serves; without it, histories keep none.
    virtual void setHeaderEncoder(HeaderEncoder encoder) = 0;

    // The newest commit that is durable.
    virtual CommitNumber durable() const = 0;
    // Waits until the commit is durable; throws DatabaseError when the disk
    // refused it. Every waiter wakes at once when a flush ends.
    virtual void waitDurable(CommitNumber commit) = 0;

    // Users, projects and views: these return once the change is durable.
    // Names are non-empty, without control characters or commas; user names
    // are also printable, without blanks and at most limit::kUserName bytes.
    virtual void addUser(const std::string& name, const PasswordHash& password) = 0;
    // Releases the user's locks; answers how many there were. A running
    // server, in this process or another, learns of it through
    // takeOutsideChanges.
    virtual int removeUser(const std::string& name) = 0;
    // What was changed beside the server's own operations, for the server
    // to act on, once: the released locks, reported to the change observer
    // as changes, and the names of the removed users, returned.
    virtual std::vector<std::string> takeOutsideChanges() = 0;
    // Accepts the SHA-1 password digest a client sends; refuses unknown users
    // and wrong digests alike, with one reason and in about the same time,
    // that of the hash of the user with the most iterations. A few hashes
    // run at once; more wait for their turn.
    virtual void login(const std::string& name, std::string_view passwordDigest) = 0;

    // Projects, each created with the view "Trunk".
    virtual void addProject(const std::string& name, const std::map<std::string, std::string>& properties) = 0;
    virtual void addView(const std::string& project, const std::string& view) = 0;
    virtual std::vector<Project> listProjects() = 0;

    // The archives of a directory, obsolete ones included, by lower-case
    // name. A directory that holds no archive yet is empty, not unknown. The
    // answer is handed on before any later change commits: a caller that
    // starts to follow the directory's changes in its Delivery neither
    // misses one nor hears of one the listing already holds.
    virtual void listDirectory(const DirectoryKey& directory, const Reply<std::vector<ArchiveSummary>>& reply) = 0;
    virtual void archiveInfo(const DirectoryKey& directory, const std::string& shortWorkfileName,
                             const Reply<ArchiveInfo>& reply) = 0;
    virtual void getRevision(const DirectoryKey& directory, const std::string& shortWorkfileName,
                             const RevisionChoice& choice, const Reply<FetchedRevision>& reply) = 0;

    // Archives are named within their directory by the lower-case short
    // workfile name; the name as given is kept for display. Adding the file
    // of an obsolete archive revives it: a new revision with the content,
    // after its history, told of as a created archive.
    virtual void createArchive(const DirectoryKey& directory, const std::string& user, NewArchive archive,
                               const Reply<ArchiveInfo>& reply) = 0;
    // A new revision after the newest, up to kMaxRevision. Needs the user's
    // lock when the archive checks locks, and never passes another user's
    // lock. The lock is released, or kept on the new revision.
    virtual void checkIn(const DirectoryKey& directory, const std::string& user, CheckIn checkIn,
                         const Reply<ArchiveInfo>& reply) = 0;
    // `revisionString` is 1.n or kDefaultRevision. Locking again what the user
    // already holds moves the lock there.
    virtual void lock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                      const std::string& revisionString, const std::string& fullWorkfileName,
                      const Reply<ArchiveSummary>& reply) = 0;
    virtual void unlock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                        const Reply<ArchiveSummary>& reply) = 0;
    // Marks (or unmarks) the archive; it stays in its directory. Releases the
    // user's own lock; refused while another user holds one. Marking it as
    // it is changes nothing and tells of no change.
    virtual void setObsolete(const DirectoryKey& directory, const std::string& user,
                             const std::string& shortWorkfileName, bool obsolete,
                             const Reply<ArchiveSummary>& reply) = 0;
    virtual void rename(const DirectoryKey& directory, const std::string& user,
                        const std::string& oldShortWorkfileName, const std::string& newShortWorkfileName,
                        const Reply<ArchiveSummary>& reply) = 0;

    // Administration, beside a server that serves the store from another
    // process.
    virtual std::vector<std::string> listUsers() = 0;
    // A new password for the user, whose locks stay; sessions already
    // logged in go on.
    virtual void setPassword(const std::string& name, const PasswordHash& password) = 0;
    // The views of each project, by project name.
    virtual std::map<std::string, std::vector<std::string>> listViews() = 0;
    // Every lock, or those of one project, by project, view, folder and file.
    virtual std::vector<HeldLock> listLocks(const std::string& project = {}) = 0;
    // A consistent copy of the store, as of one moment while it is changing,
    // with its settings file, into the new folder `destination`. A store on
    // PostgreSQL refuses: the database's own tools copy it.
    virtual void backup(const std::filesystem::path& destination) = 0;
    // A store made from a backup in the new folder `folder` (one that holds
    // no store and that no process uses), brought up to this server's
    // schema version.
    static void restore(const std::filesystem::path& backup, const std::filesystem::path& folder);
    // What is wrong with the store: the database's own checks where it has
    // them, the references and the rules of the schema that are cheap to
    // check. Empty when nothing is.
    virtual std::vector<std::string> check() = 0;
};

}  // namespace server
