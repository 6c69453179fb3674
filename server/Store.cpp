/*
 * Carries out the store's archive operations as SQL: listing, describing, adding, reviving,
 * renaming and marking archives obsolete. A request names a project, view, folder and workfile;
 * small lookup functions turn these into row ids, and throw a Refusal with a readable reason where
 * a name leads nowhere or a rule forbids the step. The changing operations run inside a callback
 * given to impl_->write: they check the user and the archive's state, update the rows, read the
 * summary or info back, append to the Changes list and return what the reply yields. Name and
 * length checks that need no stored data come before that callback. Folder and workfile names are
 * matched through lower-cased key columns, while the spelling given is kept for display.
 */
#include "server/Store.h"

#include "platform/text.h"
#include "server/Database.h"
#include "server/Digest.h"
#include "server/ServerConfig.h"
#include "server/StoreImpl.h"
#include "server/StoreRules.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <thread>
#include <unordered_map>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace server {

namespace {

using platform::text::lowerCase;

// The column order is a contract: readSummary takes columns 0 to 9 by number and listingOf takes
// the archive id from column 10. The inner join on the highest revision number yields one row per
// archive and none for an archive without revisions. The left joins keep unlocked archives, with
// null in the lock columns. There is no WHERE, so that callers can append their own.
constexpr const char* kSummarySelect = R"(
SELECT a.name, a.attributes, a.obsolete, r.number, r.checked_in_at, r.digest,
       u.name, l.revision, l.workfile_name, l.locked_at, a.id
FROM archive a
JOIN revision r ON r.archive_id = a.id
    AND r.number = (SELECT max(number) FROM revision WHERE archive_id = a.id)
LEFT JOIN archive_lock l ON l.archive_id = a.id
LEFT JOIN user u ON u.id = l.user_id
)";

}  // namespace

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A client's text in a reason it is told: cut short, so that the reason is
// never longer than what the client can take.
std::string inQuotes(const std::string& text) {
    // Counted in bytes. A text of 100 bytes becomes 80 plus three dots and two quotes, 85 in all,
    // which is the longest result; a text of exactly 80 is shown whole.
    constexpr std::size_t kShown = 80;
    return "'" + (text.size() <= kShown ? text : text.substr(0, kShown) + "...") + "'";
}

// A text of exactly `most` bytes passes. `what` is put into the reason as it stands, so callers
// word it to fit after "The".
void checkLength(const std::string& what, const std::string& text, std::size_t most) {
    if (text.size() > most)
        throw Refusal("The " + what + " " + inQuotes(text) + " is longer than " + std::to_string(most) + " bytes.");
}

// Names end up in texts that clients split or display: no control characters,
// and none of `forbidden`.
void checkName(const std::string& what, const std::string& name, std::string_view forbidden) {
    // The length comes first, so an overlong name is refused for its length even when it also
    // holds forbidden characters.
    checkLength(what, name, limit::kName);
    bool valid = !name.empty();
    // The unsigned type matters: with a signed char, the bytes of a non-ASCII UTF-8 character
    // would be negative, count as below 0x20 and make the name invalid.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || forbidden.find(static_cast<char>(c)) != std::string_view::npos) valid = false;
    if (!valid) throw Refusal("Invalid " + what + " " + inQuotes(name) + ".");
}

// Accepts a name that can exist as a file on Windows; otherwise throws. The order of the checks
// counts: checkName refuses an empty name, which the later call of back() relies on.
void checkWorkfileName(const std::string& name) {
    checkName("file name", name, "\\/:*?\"<>|");
    if (name == "." || name == "..") throw Refusal("Invalid file name " + inQuotes(name) + ".");
    if (name.back() == '.' || name.back() == ' ')
        throw Refusal("Invalid file name " + inQuotes(name) + ": Windows drops a dot or a blank at the end.");
    // Devices, whatever extension follows: Windows opens the device instead.
    auto base = lowerCase(std::string_view(name).substr(0, name.find('.')));
    // Blanks before the extension do not hide a device: "CON .txt" gives "con " and then "con".
    // When nothing but blanks is left, find_last_not_of returns npos, which plus one is 0, so the
    // whole text is erased and matches no device.
    base.erase(base.find_last_not_of(' ') + 1);
    // Built once, on the first call, and then shared; C++ makes that initialisation safe between
    // threads. It holds 22 names: four plain ones, and com and lpt with the digits 1 to 9.
    static const std::set<std::string> devices = [] {
        std::set<std::string> names{"con", "prn", "aux", "nul"};
        for (char digit = '1'; digit <= '9'; ++digit) names.insert({std::string("com") + digit, std::string("lpt") + digit});
        return names;
    }();
    if (devices.count(base))
        throw Refusal("Invalid file name " + inQuotes(name) + ": Windows keeps it for a device.");
}

// Doubles as an existence check: several operations call it and drop the id, only to refuse a user
// the store does not know.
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

namespace {

// The project is resolved while the parameters are bound, so an unknown project is reported before
// an unknown view.
std::int64_t viewId(Database& db, const DirectoryKey& directory) {
    Statement query(db, "SELECT id FROM project_view WHERE project_id = ? AND name = ?");
    if (!query.bind(1, projectId(db, directory.project)).bind(2, directory.view).step())
        throw Refusal("Unknown view " + inQuotes(directory.view) + " in project " + inQuotes(directory.project) + ".");
    return query.integer(0);
}

// A missing folder is no refusal here, because a folder gets its row only when an archive is added
// to it. Callers decide what it means: listingOf returns an empty list, archiveId reports a
// missing archive.
std::optional<std::int64_t> directoryId(Database& db, std::int64_t view, const std::string& appendedPath) {
    Statement query(db, "SELECT id FROM directory WHERE view_id = ? AND path_key = ?");
    if (!query.bind(1, view).bind(2, lowerCase(appendedPath)).step()) return std::nullopt;
    return query.integer(0);
}

// Finds obsolete archives too, which createArchive depends on to revive one instead of adding a
// second under the same key.
std::optional<std::int64_t> findArchive(Database& db, std::int64_t directory, const std::string& shortWorkfileName) {
    Statement query(db, "SELECT id FROM archive WHERE directory_id = ? AND name_key = ?");
    if (!query.bind(1, directory).bind(2, lowerCase(shortWorkfileName)).step()) return std::nullopt;
    return query.integer(0);
}

}  // namespace

std::int64_t archiveId(Database& db, const DirectoryKey& directory, const std::string& shortWorkfileName) {
    // One query when the archive is there; the steps below say what is not.
    Statement found(db,
                    "SELECT a.id FROM archive a JOIN directory d ON d.id = a.directory_id "
                    "JOIN project_view v ON v.id = d.view_id JOIN project p ON p.id = v.project_id "
                    "WHERE p.name = ? AND v.name = ? AND d.path_key = ? AND a.name_key = ?");
    // The path and the file name are lower-cased to match their key columns; the project and view
    // names are passed as given.
    if (found.bind(1, directory.project)
            .bind(2, directory.view)
            .bind(3, lowerCase(directory.appendedPath))
            .bind(4, lowerCase(shortWorkfileName))
            .step())
        return found.integer(0);
    // Reached only when the join found nothing. viewId throws for an unknown project or view, so
    // what remains is a missing folder or a missing archive, and both get the same reason.
    auto folder = directoryId(db, viewId(db, directory), directory.appendedPath);
    auto archive = folder ? findArchive(db, *folder, shortWorkfileName) : std::nullopt;
    if (!archive) throw Refusal("No archive for " + inQuotes(shortWorkfileName) + " in this directory.");
    return *archive;
}

namespace {

// The row must come from kSummarySelect and already be stepped to.
ArchiveSummary readSummary(const Statement& row) {
    ArchiveSummary summary;
    summary.shortWorkfileName = row.text(0);
    summary.attributeBits = static_cast<std::uint32_t>(row.integer(1));
    summary.obsoleteFlag = row.integer(2) != 0;
    summary.defaultRevision = static_cast<int>(row.integer(3));
    summary.defaultRevisionTime = row.integer(4);
    summary.defaultRevisionDigest = row.blob(5);
    // The user name comes through the lock's left join, so null here means that no lock was found
    // and summary.lock stays empty.
    if (!row.isNull(6)) summary.lock = Lock{row.text(6), static_cast<int>(row.integer(7)), row.text(8), row.integer(9)};
    return summary;
}

}  // namespace

// Expects an id that was just looked up. No row is therefore a fault in the stored data, not
// something to tell a client as a Refusal.
ArchiveSummary summaryOf(Database& db, std::int64_t archive) {
    Statement query(db, std::string(kSummarySelect) + "WHERE a.id = ?");
    if (!query.bind(1, archive).step()) throw DatabaseError("archive without revisions");
    return readSummary(query);
}

namespace {

// The way back from archiveId: from an id to the names. It returns the folder path in its stored
// spelling, not the lower-cased key.
DirectoryKey directoryOf(Database& db, std::int64_t archive) {
    Statement query(db,
                    "SELECT p.name, v.name, d.appended_path FROM archive a "
                    "JOIN directory d ON d.id = a.directory_id JOIN project_view v ON v.id = d.view_id "
                    "JOIN project p ON p.id = v.project_id WHERE a.id = ?");
    query.bind(1, archive).step();
    return DirectoryKey{query.text(0), query.text(1), query.text(2)};
}

}  // namespace

// The summaries, and the archives they are of.
std::vector<ArchiveSummary> listingOf(Database& db, const DirectoryKey& directory,
                                      std::vector<std::int64_t>& archives) {
    // Both lists grow together, so that entry i of one belongs to entry i of the other. `archives`
    // is appended to and not cleared here: the indexes match only if the caller passes it empty.
    std::vector<ArchiveSummary> summaries;
    auto folder = directoryId(db, viewId(db, directory), directory.appendedPath);
    // A folder to which nothing was added yet is listed as empty, while an unknown project or view
    // has already thrown above.
    if (!folder) return summaries;
    Statement query(db, std::string(kSummarySelect) + "WHERE a.directory_id = ? ORDER BY a.name_key");
    query.bind(1, *folder);
    while (query.step()) {
        summaries.push_back(readSummary(query));
        archives.push_back(query.integer(10));
    }
    return summaries;
}

void refuseObsolete(const ArchiveSummary& summary) {
    if (summary.obsoleteFlag) throw Refusal(inQuotes(summary.shortWorkfileName) + " is obsolete.");
}

// Lets an unlocked archive pass, and also one that the same user has locked. Callers may thus take
// any lock left afterwards to be the user's own.
void refuseOthersLock(const ArchiveSummary& summary, const std::string& user) {
    if (summary.lock && summary.lock->user != user)
        throw Refusal(inQuotes(summary.shortWorkfileName) + " is locked by " + summary.lock->user + ".");
}

void createPrivateFile(const std::filesystem::path& file) {
    // O_EXCL makes the call fail when the path exists, even as a symbolic link, so an existing
    // file is not reused. The mode is given at creation, so there is no moment in which other
    // users could open the file.
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) throw DatabaseError("cannot create " + file.string() + ": " + std::strerror(errno));
    ::close(descriptor);
}

// Collects what the outside_change table recorded. A row with a removed user adds that name to the
// returned list; any other row names an archive whose lock was released, which becomes an Unlocked
// change.
std::vector<std::string> Store::takeOutsideChanges() {
    // Most calls find nothing: a read tells, without the write lock.
    bool any = impl_->read([](Database& db) {
        Statement query(db, "SELECT EXISTS (SELECT 1 FROM outside_change)");
        return query.step() && query.integer(0) != 0;
    });
    // Skipping on this answer loses nothing: a row added after the read stays in the table for the
    // next call. When there are rows, the write below selects them afresh.
    if (!any) return {};
    std::vector<std::string> removed;
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        {
            // The inner block ends this query before the table is emptied below. Ordering by id
            // reports the rows in id order.
            Statement rows(db, "SELECT removed_user, released_archive FROM outside_change ORDER BY id");
            while (rows.step()) {
                if (!rows.isNull(0)) {
                    removed.push_back(rows.text(0));
                } else {
                    auto archive = rows.integer(1);
                    // The summary is read now, so it shows the archive as it stands at this call,
                    // not as it was when the row was written.
                    changes.push_back({archive,
                                       {ArchiveChange::Kind::Unlocked, directoryOf(db, archive), {},
                                        summaryOf(db, archive)}});
                }
            }
        }
        // Without this, the next call would report the same rows again.
        Statement(db, "DELETE FROM outside_change").run();
        // No client is waiting for an answer to this write, so the delivery is empty.
        return Delivery();
    });
    return removed;
}

void Store::listDirectory(const DirectoryKey& directory, const Reply<std::vector<ArchiveSummary>>& reply) {
    impl_->deliverListing(directory, reply);
}

void Store::archiveInfo(const DirectoryKey& directory, const std::string& shortWorkfileName,
                        const Reply<ArchiveInfo>& reply) {
    impl_->readAndDeliver(
        [&](Database& db) {
            auto id = archiveId(db, directory, shortWorkfileName);
            // The id is returned beside the info so that the second callback can rebuild the info
            // without looking up the names again.
            return std::pair(id, infoOf(db, id, impl_->histories));
        },
        [&](Database& db, std::int64_t id, ArchiveInfo& info) { info = infoOf(db, id, impl_->histories); }, reply);
}

namespace {

// A removed (obsolete) archive added again: a new revision with the new
// content after its history, under the name and attributes of the new add.
// An archive that is not removed is refused.
ArchiveInfo revive(Database& db, std::int64_t archive, const std::string& user, const NewArchive& added,
                   std::uint32_t attributes, const PreparedContent& content, HistoryCache& cache,
                   SharedHistory& written) {
    auto before = summaryOf(db, archive);
    if (!before.obsoleteFlag)
        throw Refusal("An archive for " + inQuotes(added.shortWorkfileName) + " already exists.");
    // The number continues from the last revision of the obsolete archive, so the old history
    // stays in front of the new content.
    insertRevision(db, archive, nextRevision(before), user, added.archiveDescription, added.workfileTimestamp, content);
    // name_key needs no update: the archive was found by that key, so the new name can differ from
    // the old one only in letter case. The owner, description and comment prefix of the first add
    // stay as they were.
    Statement(db, "UPDATE archive SET obsolete = 0, name = ?, attributes = ? WHERE id = ?")
        .bind(1, added.shortWorkfileName)
        .bind(2, attributes)
        .bind(3, archive)
        .run();
    return infoOf(db, archive, cache, &written);
}

}  // namespace

// Adds an archive with its first revision, or revives an obsolete one of the same name. Either way
// the change is recorded as Created and the reply gets the full info.
void Store::createArchive(const DirectoryKey& directory, const std::string& user, NewArchive archive,
                          const Reply<ArchiveInfo>& reply) {
    checkWorkfileName(archive.shortWorkfileName);
    checkLength("folder", directory.appendedPath, limit::kPath);
    checkLength("description", archive.archiveDescription, limit::kComment);
    const auto& config = impl_->config;
    // Must come before the content is moved away below, since the configured attributes may depend
    // on the text. Attributes sent by the client win over the configured ones.
    auto attributes = archive.attributeBits.value_or(
        config.attributesFor(archive.shortWorkfileName, textView(archive.content)));
    auto commentPrefix = config.commentPrefixFor(archive.shortWorkfileName);
    // Takes over the bytes, so archive.content must not be read after this. Preparing them here
    // keeps that work out of the write.
    PreparedContent content(std::move(archive.content));
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        userId(db, user);  // acts only for a user the store knows
        auto view = viewId(db, directory);
        // A folder that already has a row keeps it along with its first spelling: adding to "SRC"
        // after "src" uses the same row.
        Statement(db,
                  "INSERT INTO directory (view_id, appended_path, path_key) VALUES (?, ?, ?) ON CONFLICT DO NOTHING")
            .bind(1, view)
            .bind(2, directory.appendedPath)
            .bind(3, lowerCase(directory.appendedPath))
            .run();
        // Can be dereferenced without a test, as the statement above has either inserted the row
        // or found it there.
        auto folder = *directoryId(db, view, directory.appendedPath);
        if (auto existing = findArchive(db, folder, archive.shortWorkfileName)) {
            SharedHistory history;
            auto info = revive(db, *existing, user, archive, attributes, content, impl_->histories, history);
            changes.push_back(
                {*existing, {ArchiveChange::Kind::Created, directory, {}, info.summary}, std::move(history)});
            return reply(info);
        }
        Statement insert(db,
                         "INSERT INTO archive (directory_id, name_key, name, attributes, owner, description, "
                         "comment_prefix) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id");
        insert.bind(1, folder)
            .bind(2, lowerCase(archive.shortWorkfileName))
            .bind(3, archive.shortWorkfileName)
            .bind(4, attributes)
            .bind(5, user)
            .bind(6, archive.archiveDescription)
            .bind(7, commentPrefix)
            .step();
        auto id = insert.integer(0);
        // The first revision belongs in the same write as the archive row: without it
        // kSummarySelect yields no row and summaryOf throws. The archive's description also serves
        // as this revision's text.
        insertRevision(db, id, 1, user, archive.archiveDescription, archive.workfileTimestamp, content);
        SharedHistory history;
        auto info = infoOf(db, id, impl_->histories, &history);
        changes.push_back({id, {ArchiveChange::Kind::Created, directory, {}, info.summary}, std::move(history)});
        return reply(info);
    });
}

// Sets or clears the obsolete mark. Marking also releases the user's own lock, whereas clearing
// leaves a lock alone; another user's lock refuses both.
void Store::setObsolete(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                        bool obsolete, const Reply<ArchiveSummary>& reply) {
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto id = archiveId(db, directory, shortWorkfileName);
        userId(db, user);
        auto before = summaryOf(db, id);
        refuseOthersLock(before, user);
        // An obsolete archive takes no check-in, so the user's lock would only be in the way.
        bool releasesLock = obsolete && before.lock;
        // Nothing would change, so the reply gets the present summary and no change is recorded.
        // An archive that is already obsolete but still locked goes on, to lose its lock.
        if (before.obsoleteFlag == obsolete && !releasesLock) return reply(before);
        if (releasesLock) dropLock(db, id);
        Statement(db, "UPDATE archive SET obsolete = ? WHERE id = ?").bind(1, obsolete ? 1 : 0).bind(2, id).run();
        // Read again after both updates, so that the single ObsoleteChanged entry also shows the
        // lock gone.
        auto after = summaryOf(db, id);
        changes.push_back({id, {ArchiveChange::Kind::ObsoleteChanged, directory, {}, after}});
        return reply(after);
    });
}

void Store::rename(const DirectoryKey& directory, const std::string& user, const std::string& oldShortWorkfileName,
                   const std::string& newShortWorkfileName, const Reply<ArchiveSummary>& reply) {
    // Only the new name is checked against the rules; the old one merely has to be found.
    checkWorkfileName(newShortWorkfileName);
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto id = archiveId(db, directory, oldShortWorkfileName);
        userId(db, user);
        auto before = summaryOf(db, id);
        refuseOthersLock(before, user);
        // Leaving out the archive itself permits a change of letter case alone, such as
        // "Readme.txt" to "README.txt", where the key stays the same. Obsolete archives are not
        // left out, so their names still count as taken.
        Statement taken(db,
                        "SELECT 1 FROM archive WHERE directory_id = (SELECT directory_id FROM archive WHERE id = ?) "
                        "AND name_key = ? AND id <> ?");
        if (taken.bind(1, id).bind(2, lowerCase(newShortWorkfileName)).bind(3, id).step())
            throw Refusal("An archive for " + inQuotes(newShortWorkfileName) + " already exists.");
        // The name and its key have to change together: lookups go by the key, and a stale one
        // would keep the archive reachable under its old name only.
        Statement(db, "UPDATE archive SET name = ?, name_key = ? WHERE id = ?")
            .bind(1, newShortWorkfileName)
            .bind(2, lowerCase(newShortWorkfileName))
            .bind(3, id)
            .run();
        // The lock names the workfile by its full name; it follows the rename.
        if (before.lock) {
            auto workfile = before.lock->lockedWorkfileName;
            auto oldName = before.shortWorkfileName;
            // Only a path that ends in the old name, in any letter case, is rewritten; another one
            // stays as it is. The size test comes first because the subtraction would wrap around
            // for a shorter path.
            if (workfile.size() >= oldName.size() &&
                lowerCase(workfile.substr(workfile.size() - oldName.size())) == lowerCase(oldName)) {
                // With "a.txt" renamed to "b.txt", the 13 bytes of "C:\work\a.txt" less 5 leave
                // "C:\work\", which gives "C:\work\b.txt".
                auto renamed = workfile.substr(0, workfile.size() - oldName.size()) + newShortWorkfileName;
                // This limit can only be checked here, because the length depends on the path
                // stored with the lock.
                checkLength("locked workfile's new name", renamed, limit::kPath);
                Statement(db, "UPDATE archive_lock SET workfile_name = ? WHERE archive_id = ?")
                    .bind(1, renamed)
                    .bind(2, id)
                    .run();
            }
        }
        auto after = summaryOf(db, id);
        // The old name goes along separately, since the summary read after the update holds only
        // the new one.
        changes.push_back({id, {ArchiveChange::Kind::Renamed, directory, before.shortWorkfileName, after}});
        return reply(after);
    });
}

}  // namespace server
