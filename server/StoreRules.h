// What the store's operations share across its source files: the checks of
// names and texts, the look-ups that refuse what is unknown, and the
// archive summaries and locks that several operations read and set. For the
// store's own files only.
#pragma once

#include "server/Database.h"
#include "server/Model.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
int resolve(Database& db, std::int64_t archive, const ArchiveSummary& summary, const RevisionChoice& choice);
// The number of a new revision after the newest, up to kMaxRevision.
int nextRevision(const ArchiveSummary& summary);
void refuseObsolete(const ArchiveSummary& summary);
void refuseOthersLock(const ArchiveSummary& summary, const std::string& user);

// `lock` names the user whose id is `user`.
void putLock(Database& db, std::int64_t archive, std::int64_t user, const Lock& lock);
void dropLock(Database& db, std::int64_t archive);

// Empty, readable and writable by its owner alone.
void createPrivateFile(const std::filesystem::path& file);

}  // namespace server
