// What the store's operations share: the checks of names and texts and the
// look-ups of what they act on.
#include "server/StoreImpl.h"
#include "server/StoreRules.h"

#include "platform/text.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace server {

namespace {

using platform::text::lowerCase;

// readSummary and listingOf read these columns by position, so a change of order has to be made
// there too. The left joins keep an archive without a lock, with columns 6 to 9 null; the inner
// join drops an archive without revisions. Users of the query append their own WHERE.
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

// Whole seconds since 1970, the unit of the check-in and lock times.
std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A client's text in a reason it is told: cut short, so that the reason is
// never longer than what the client can take.
std::string inQuotes(const std::string& text) {
    constexpr std::size_t kShown = 80;
    // A text of 100 bytes becomes 85: 80 of its own, three dots and two quotes.
    return "'" + (text.size() <= kShown ? text : text.substr(0, kShown) + "...") + "'";
}

// Counts bytes, not characters; a text of exactly `most` bytes passes.
void checkLength(const std::string& what, const std::string& text, std::size_t most) {
    if (text.size() > most)
        throw Refusal("The " + what + " " + inQuotes(text) + " is longer than " + std::to_string(most) + " bytes.");
}

// Names end up in texts that clients split or display: no control characters,
// and none of `forbidden`.
void checkName(const std::string& what, const std::string& name, std::string_view forbidden) {
    // The length comes first, so an overlong name is refused for its length whatever characters it
    // has.
    checkLength(what, name, limit::kName);
    bool valid = !name.empty();
    // Unsigned, because a letter above 0x7f would be negative as a signed char and pass for a
    // control character.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || forbidden.find(static_cast<char>(c)) != std::string_view::npos) valid = false;
    if (!valid) throw Refusal("Invalid " + what + " " + inQuotes(name) + ".");
}

void checkWorkfileName(const std::string& name) {
    checkName("file name", name, "\\/:*?\"<>|");
    // The test for a final dot would refuse these too, but with a reason about Windows that does
    // not fit them.
    if (name == "." || name == "..") throw Refusal("Invalid file name " + inQuotes(name) + ".");
    // checkName has refused an empty name, so there is a last character to look at.
    if (name.back() == '.' || name.back() == ' ')
        throw Refusal("Invalid file name " + inQuotes(name) + ": Windows drops a dot or a blank at the end.");
    // Devices, whatever extension follows: Windows opens the device instead.
    auto base = lowerCase(std::string_view(name).substr(0, name.find('.')));
    // Blanks before the extension do not count: "con .txt" leaves "con ", then "con". If nothing
    // but blanks is left, find_last_not_of gives npos, which plus one is 0, and all of it is
    // erased.
    base.erase(base.find_last_not_of(' ') + 1);
    // Built once, at the first call: con, prn, aux, nul, com1 to com9 and lpt1 to lpt9. "COM1.log"
    // is refused, "com10" is not.
    static const std::set<std::string> devices = [] {
        std::set<std::string> names{"con", "prn", "aux", "nul"};
        for (char digit = '1'; digit <= '9'; ++digit) names.insert({std::string("com") + digit, std::string("lpt") + digit});
        return names;
    }();
    if (devices.count(base))
        throw Refusal("Invalid file name " + inQuotes(name) + ": Windows keeps it for a device.");
}

// The name has to match exactly, letter case included, unlike the names of folders and files.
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

// The project is looked up first, so an unknown project is named as such and not as an unknown
// view.
std::int64_t viewId(Database& db, const DirectoryKey& directory) {
    Statement query(db, "SELECT id FROM project_view WHERE project_id = ? AND name = ?");
    if (!query.bind(1, projectId(db, directory.project)).bind(2, directory.view).step())
        throw Refusal("Unknown view " + inQuotes(directory.view) + " in project " + inQuotes(directory.project) + ".");
    return query.integer(0);
}

// Gives nothing, instead of refusing, when the view has no such folder: listingOf takes that for
// an empty listing, archiveId for a missing archive. The path is folded with lowerCase, as the
// stored path_key was.
std::optional<std::int64_t> directoryId(Database& db, std::int64_t view, const std::string& appendedPath) {
    Statement query(db, "SELECT id FROM directory WHERE view_id = ? AND path_key = ?");
    if (!query.bind(1, view).bind(2, lowerCase(appendedPath)).step()) return std::nullopt;
    return query.integer(0);
}

// At most one row can match, since name_key is unique within a directory.
std::optional<std::int64_t> findArchive(Database& db, std::int64_t directory, const std::string& shortWorkfileName) {
    Statement query(db, "SELECT id FROM archive WHERE directory_id = ? AND name_key = ?");
    if (!query.bind(1, directory).bind(2, lowerCase(shortWorkfileName)).step()) return std::nullopt;
    return query.integer(0);
}

std::int64_t archiveId(Database& db, const DirectoryKey& directory, const std::string& shortWorkfileName) {
    // One query when the archive is there; the steps below say what is not.
    Statement found(db,
                    "SELECT a.id FROM archive a JOIN directory d ON d.id = a.directory_id "
                    "JOIN project_view v ON v.id = d.view_id JOIN project p ON p.id = v.project_id "
                    "WHERE p.name = ? AND v.name = ? AND d.path_key = ? AND a.name_key = ?");
    if (found.bind(1, directory.project)
            .bind(2, directory.view)
            .bind(3, lowerCase(directory.appendedPath))
            .bind(4, lowerCase(shortWorkfileName))
            .step())
        return found.integer(0);
    // viewId refuses an unknown project or view by name. If both exist, a missing folder and a
    // missing file get the same refusal.
    auto folder = directoryId(db, viewId(db, directory), directory.appendedPath);
    auto archive = folder ? findArchive(db, *folder, shortWorkfileName) : std::nullopt;
    if (!archive) throw Refusal("No archive for " + inQuotes(shortWorkfileName) + " in this directory.");
    return *archive;
}

namespace {

// The statement must stand on a row of kSummarySelect, after a step that returned true.
ArchiveSummary readSummary(const Statement& row) {
    ArchiveSummary summary;
    summary.shortWorkfileName = row.text(0);
    summary.attributeBits = static_cast<std::uint32_t>(row.integer(1));
    summary.obsoleteFlag = row.integer(2) != 0;
    summary.defaultRevision = static_cast<int>(row.integer(3));
    summary.defaultRevisionTime = row.integer(4);
    summary.defaultRevisionDigest = row.blob(5);
    // The user's name is null just when the archive has no lock, as a lock's row always refers to
    // an existing user.
    if (!row.isNull(6)) summary.lock = Lock{row.text(6), static_cast<int>(row.integer(7)), row.text(8), row.integer(9)};
    return summary;
}

}  // namespace

ArchiveSummary summaryOf(Database& db, std::int64_t archive) {
    static const std::string sql = std::string(kSummarySelect) + "WHERE a.id = ?";
    Statement query(db, sql);
    // A DatabaseError and not a Refusal: the id was found before, so a missing row is a fault of
    // the store and not of the client's request.
    if (!query.bind(1, archive).step()) throw DatabaseError("archive without revisions");
    return readSummary(query);
}

Target targetOf(Database& db, const DirectoryKey& directory, const std::string& shortWorkfileName,
                const std::string& user) {
    // The order decides which reason a client gets: with both unknown, it hears of the archive and
    // not of the user.
    auto id = archiveId(db, directory, shortWorkfileName);
    auto uid = userId(db, user);
    return {id, uid, summaryOf(db, id)};
}

// The summaries, and the archives they are of.
std::vector<ArchiveSummary> listingOf(Database& db, const DirectoryKey& directory,
                                      std::vector<std::int64_t>& archives) {
    std::vector<ArchiveSummary> summaries;
    auto folder = directoryId(db, viewId(db, directory), directory.appendedPath);
    // A folder the store does not know lists as empty, while an unknown project or view has been
    // refused by viewId.
    if (!folder) return summaries;
    static const std::string sql = std::string(kSummarySelect) + "WHERE a.directory_id = ? ORDER BY a.name_key";
    Statement query(db, sql);
    query.bind(1, *folder);
    while (query.step()) {
        summaries.push_back(readSummary(query));
        // Column 10 is the archive's id, which readSummary leaves out. Each id is added together
        // with its summary, so both lists have the same order if `archives` comes in empty.
        archives.push_back(query.integer(10));
    }
    return summaries;
}

void refuseObsolete(const ArchiveSummary& summary) {
    if (summary.obsoleteFlag) throw Refusal(inQuotes(summary.shortWorkfileName) + " is obsolete.");
}

// Passes an archive without a lock as well as one locked by `user`, so callers still have to tell
// these two apart.
void refuseOthersLock(const ArchiveSummary& summary, const std::string& user) {
    if (summary.lock && summary.lock->user != user)
        throw Refusal(inQuotes(summary.shortWorkfileName) + " is locked by " + summary.lock->user + ".");
}

// What a lock's workfile is called once its archive is renamed. With the archive "main.c" renamed
// to "app.c", a lock on "C:\work\Main.c" gives "C:\work\app.c": the folder stays and letter case
// does not matter. Gives nothing if there is no lock or its workfile does not end in the old name.
std::optional<std::string> renamedLockWorkfile(const ArchiveSummary& before, const std::string& newShortWorkfileName) {
    if (!before.lock) return std::nullopt;
    const auto& workfile = before.lock->lockedWorkfileName;
    const auto& oldName = before.shortWorkfileName;
    // The sizes are compared first because their difference is unsigned and would wrap around for
    // a shorter workfile name.
    if (workfile.size() < oldName.size() ||
        lowerCase(workfile.substr(workfile.size() - oldName.size())) != lowerCase(oldName))
        return std::nullopt;
    auto renamed = workfile.substr(0, workfile.size() - oldName.size()) + newShortWorkfileName;
    // A longer new name can push the path over the limit even though the old one was within it.
    checkLength("locked workfile's new name", renamed, limit::kPath);
    return renamed;
}

// Looks at the request alone, so it can run before the database is used. No label at all is fine,
// an empty one is not.
void checkCheckIn(const CheckIn& checkIn) {
    if (checkIn.labelString && checkIn.labelString->empty()) throw Refusal("A label must not be empty.");
    if (checkIn.labelString) checkLength("label", *checkIn.labelString, limit::kName);
    checkLength("comment", checkIn.checkInComment, limit::kComment);
    checkLength("workfile name", checkIn.fullWorkfileName, limit::kPath);
}

// The order matters: after refuseOthersLock, a lock can only be the user's own, which the tests
// below rely on.
void refuseCheckIn(const ArchiveSummary& before, const std::string& user) {
    refuseObsolete(before);
    refuseOthersLock(before, user);
    bool holdsLock = before.lock.has_value();
    // Without the CHECKLOCK attribute, a user may check in without holding a lock.
    if (!holdsLock && (before.attributeBits & attribute::CHECKLOCK))
        throw Refusal("Checking in " + inQuotes(before.shortWorkfileName) + " needs your lock on it.");
    // The trunk has one line: content based on an older revision would
    // silently undo the revisions after it.
    if (holdsLock && before.lock->revision != before.defaultRevision)
        throw Refusal(inQuotes(before.shortWorkfileName) + " is locked by you at revision " +
                      revisionString(before.lock->revision) + ", but its newest revision is " +
                      revisionString(before.defaultRevision) +
                      ": check out the newest revision, bring your changes into it and check it in again.");
}

// Project "P", view "V", folder "src" and name "a.c" give "P V src\a.c"; with an empty folder the
// backslash goes too: "P V a.c".
std::string placeText(const std::string& project, const std::string& view, const std::string& folder,
                      const std::string& name) {
    return project + " " + view + " " + (folder.empty() ? "" : folder + "\\") + name;
}

void checkLogin(const std::optional<PasswordHash>& stored, std::uint32_t costliest, std::string_view passwordDigest,
                std::counting_semaphore<>& hashSlots) {
    // The slow hash runs outside the store's lock, a few at a time, and for
    // an unknown user too. Every check costs a hash of the store's costliest
    // user: the answer's timing tells neither which names exist nor how cheap
    // a user's hash is. A cheaper user's check hashes the rest of those
    // iterations too; a sleep instead would not be slowed by a busy machine
    // as a hash is, and would answer early just when the machine is busy.
    PasswordHash decoy{std::string(16, '\0'), std::string(32, '\0'), costliest};
    // For an unknown user this refers to the decoy itself, whose iterations equal `costliest`. The
    // second hash below is then skipped, so the decoy is changed only while a stored hash is being
    // checked.
    const PasswordHash& checked = stored ? *stored : decoy;
    bool accepted;
    {
        // Waits for a free slot and gives it back when the block is left, also by an exception.
        // Both hashes run within the one slot.
        struct Slot {
            std::counting_semaphore<>& slots;
            explicit Slot(std::counting_semaphore<>& slots) : slots(slots) { slots.acquire(); }
            ~Slot() { slots.release(); }
        } slot(hashSlots);
        // matches stands first so that the hash is computed for an unknown user too; with `stored`
        // first, && would skip it. `stored` then makes sure that the decoy is never accepted.
        accepted = matches(checked, passwordDigest) && stored;
        if (checked.iterations < costliest) {
            // With a costliest user of 1000 iterations and this one at 400, the decoy takes the
            // other 600.
            decoy.iterations = costliest - checked.iterations;
            matches(decoy, passwordDigest);
        }
    }
    // An unknown user and a wrong password get the same reason.
    if (!accepted) throw Refusal(kWrongLogin);
}

// The number in a revision text like "1.12", from 1 to `newest`, or nothing. With `newest` 20,
// "1.12" gives 12, while "1.0", "1.05", "1.+3" and "1.21" give nothing.
std::optional<int> trunkNumber(std::string_view text, int newest) {
    if (!text.starts_with("1.")) return std::nullopt;
    auto digits = text.substr(2);
    // Digits only, without a sign or leading zeros.
    if (digits.empty() || digits.front() < '1' || digits.front() > '9') return std::nullopt;
    int number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars stops at the first character that is no digit, so "1.2.1" is caught by `end`; a
    // number too large for an int is caught by `error`.
    if (error != std::errc() || end != digits.data() + digits.size() || number > newest) return std::nullopt;
    return number;
}

void createPrivateFile(const std::filesystem::path& file) {
    // The owner-only mode is given as the file is created, so there is no moment at which others
    // could open it.
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) throw DatabaseError("cannot create " + file.string() + ": " + std::strerror(errno));
    ::close(descriptor);
}

}  // namespace server
