// What the store's operations share across its source files: the checks of
// names and texts, the look-ups that refuse what is unknown, and the
// archive summaries and locks that several operations read and set. For the
// stores' own files only.
#pragma once

#include "server/Database.h"
#include "server/Model.h"
#include "server/Password.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <utility>

namespace server {

// Seconds since the epoch, as the store keeps times.
std::int64_t now();

// A client's text in a reason it is told, quoted and cut short.
std::string inQuotes(const std::string& text);
void checkLength(const std::string& what, const std::string& text, std::size_t most);
// Non-empty, at most limit::kName bytes, without control characters or any of `forbidden`.
void checkName(const std::string& what, const std::string& name, std::string_view forbidden = {});
void checkWorkfileName(const std::string& name);
// What an IDE can hold and show of a user name: see limit::kUserName.
void checkUserName(const std::string& name);

std::int64_t userId(Database& db, const std::string& name);
std::int64_t projectId(Database& db, const std::string& name);
std::int64_t viewId(Database& db, const DirectoryKey& directory);
std::optional<std::int64_t> directoryId(Database& db, std::int64_t view, const std::string& appendedPath);
std::optional<std::int64_t> findArchive(Database& db, std::int64_t directory, const std::string& shortWorkfileName);
std::int64_t archiveId(Database& db, const DirectoryKey& directory, const std::string& shortWorkfileName);
ArchiveSummary summaryOf(Database& db, std::int64_t archive);
// What an operation on an archive acts on: the archive, the id of `user`,
// who acts, and the archive's summary before the operation.
struct Target {
    std::int64_t id;
    std::int64_t user;
    ArchiveSummary before;
};
// Refuses an unknown archive, then an unknown user.
Target targetOf(Database& db, const DirectoryKey& directory, const std::string& shortWorkfileName,
                const std::string& user);
// The trunk number of a revision text "1.n" of an existing revision.
std::optional<int> trunkNumber(std::string_view text, int newest);
int resolve(Database& db, std::int64_t archive, const ArchiveSummary& summary, const RevisionChoice& choice);
// The number of a new revision after the newest, up to kMaxRevision.
int nextRevision(const ArchiveSummary& summary);
void refuseObsolete(const ArchiveSummary& summary);
void refuseOthersLock(const ArchiveSummary& summary, const std::string& user);
// The full workfile name the archive's lock records once the archive is
// renamed: the old short name at its end replaced, within limit::kPath;
// nothing when it is not locked or its name does not end so.
std::optional<std::string> renamedLockWorkfile(const ArchiveSummary& before, const std::string& newShortWorkfileName);
// The texts of a check-in, before anything is read.
void checkCheckIn(const CheckIn& checkIn);
// Whether the user may check in on the archive as `before` shows it: not
// obsolete, not another user's lock, the user's own lock where the archive
// checks locks, and that lock on the newest revision.
void refuseCheckIn(const ArchiveSummary& before, const std::string& user);

// `lock` names the user whose id is `user`.
void putLock(Database& db, std::int64_t archive, std::int64_t user, const Lock& lock);
void dropLock(Database& db, std::int64_t archive);

// The rules the stores keep that no constraint states, each with a query
// (the same on SQLite and PostgreSQL) for the archives that break it.
inline constexpr std::pair<const char*, const char*> kSchemaRules[] = {
    {"its revisions are not 1.1 up to its newest without a gap",
     "SELECT a.id FROM archive a LEFT JOIN revision r ON r.archive_id = a.id GROUP BY a.id "
     "HAVING count(r.number) = 0 OR count(r.number) <> max(r.number)"},
    {"a revision's digest is not 20 bytes", "SELECT DISTINCT archive_id FROM revision WHERE length(digest) <> 20"},
    {"it is obsolete and locked",
     "SELECT a.id FROM archive a JOIN archive_lock l ON l.archive_id = a.id WHERE a.obsolete = 1"},
};
// The project, view, folder and name of the archive $1 (a parameter both
// stores read), and the place they make in a problem's text.
inline constexpr const char* kArchivePlace =
    "SELECT p.name, v.name, d.appended_path, a.name FROM archive a "
    "JOIN directory d ON d.id = a.directory_id JOIN project_view v ON v.id = d.view_id "
    "JOIN project p ON p.id = v.project_id WHERE a.id = $1";
std::string placeText(const std::string& project, const std::string& view, const std::string& folder,
                      const std::string& name);

// Accepts the digest when it matches the stored hash; refuses unknown users
// (no stored hash) and wrong digests alike, each after a hash of
// `costliest` iterations, taking one of the slots for it.
void checkLogin(const std::optional<PasswordHash>& stored, std::uint32_t costliest, std::string_view passwordDigest,
                std::counting_semaphore<>& hashSlots);

// Empty, readable and writable by its owner alone.
void createPrivateFile(const std::filesystem::path& file);

}  // namespace server
