// The server's store: users, projects and their views, directories and the
// archives in them, kept in one SQLite file in the store folder.
//
// Every operation is atomic and committed (and on disk) before it returns,
// so a caller that answers after the call never reports a change that a
// crash could lose, and a failure midway leaves nothing behind. Operations
// of several threads that wait at once are committed together, each in a
// savepoint of its own, so that one flush to the disk serves them all.
// Operations on archives act for a user, normally the one a connection
// logged in as, and check that user's rights. A refused operation throws
// Refusal with the reason for the client; a failing database throws
// DatabaseError. Safe to call from many threads: writes are serialised,
// reads run beside them and beside each other.
#pragma once

#include "server/Errors.h"
#include "server/Model.h"
#include "server/Password.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server {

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

    static std::filesystem::path databaseFile(const std::filesystem::path& folder);
    static std::filesystem::path settingsFile(const std::filesystem::path& folder);

    // Called after each committed change to an archive, in commit order, with
    // further writes held off until it returns: it must be quick, must not
    // throw and must not call back into the store.
    void setChangeObserver(std::function<void(const ArchiveChange&)> observer);

    // Users. Names are non-empty, without control characters or commas.
    void addUser(const std::string& name, const PasswordHash& password);
    // Releases the user's locks; answers how many there were.
    int removeUser(const std::string& name);
    // Accepts the SHA-1 password digest a client sends; refuses unknown users
    // and wrong digests alike, with one reason and in about the same time.
    void login(const std::string& name, std::string_view passwordDigest);

    // Projects, each created with the view "Trunk".
    void addProject(const std::string& name, const std::map<std::string, std::string>& properties);
    void addView(const std::string& project, const std::string& view);
    std::vector<Project> listProjects();

    // The archives of a directory, obsolete ones included, by lower-case
    // name. A directory that holds no archive yet is empty, not unknown.
    std::vector<ArchiveSummary> listDirectory(const DirectoryKey& directory);
    // The same listing, handed to `receive` before any later change commits:
    // a caller that starts to follow the directory's changes inside `receive`
    // neither misses one nor hears of one the listing already holds. `receive`
    // has the duties of the change observer.
    void listDirectory(const DirectoryKey& directory,
                       const std::function<void(const std::vector<ArchiveSummary>&)>& receive);
    ArchiveInfo archiveInfo(const DirectoryKey& directory, const std::string& shortWorkfileName);

    // Archives are named within their directory by the lower-case short
    // workfile name; the name as given is kept for display.
    ArchiveInfo createArchive(const DirectoryKey& directory, const std::string& user, const NewArchive& archive);
    FetchedRevision getRevision(const DirectoryKey& directory, const std::string& shortWorkfileName,
                                const RevisionChoice& choice);
    // A new revision after the newest, up to kMaxRevision. Needs the user's
    // lock when the archive checks locks, and never passes another user's
    // lock. The lock is released, or kept on the new revision.
    ArchiveInfo checkIn(const DirectoryKey& directory, const std::string& user, const CheckIn& checkIn);
    // `revisionString` is 1.n or kDefaultRevision. Locking again what the user
    // already holds moves the lock there.
    ArchiveSummary lock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                        const std::string& revisionString, const std::string& fullWorkfileName);
    ArchiveSummary unlock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName);
    // Marks (or unmarks) the archive; it stays in its directory. Releases the
    // user's own lock; refused while another user holds one.
    ArchiveSummary setObsolete(const DirectoryKey& directory, const std::string& user,
                               const std::string& shortWorkfileName, bool obsolete);
    ArchiveSummary rename(const DirectoryKey& directory, const std::string& user,
                          const std::string& oldShortWorkfileName, const std::string& newShortWorkfileName);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
