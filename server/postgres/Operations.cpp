// The PostgreSQL store's operations: users, projects, archives and their
// revisions, and the administration's reads.
#include "server/postgres/PgImpl.h"
#include "server/StoreRules.h"

#include "platform/text.h"
#include "server/Digest.h"

#include <utility>

namespace server {

namespace {

using platform::text::lowerCase;

// An archive's summary and header, columns 0 to 13, and `more` after them.
std::string summarySelect(const char* more = "") {
    // Callers read these columns by position, readSummary taking 0 to 9 and infoFrom 10 to 13, so
    // an extra column belongs in `more`, from 14 on. The join to the newest revision is an inner
    // one: an archive without revisions gives no row at all. The lock and its user are left joins,
    // so an unlocked archive still gives its row, with columns 6 to 9 null.
    return std::string(
               "SELECT a.name, a.attributes, a.obsolete, r.number, r.checked_in_at, r.digest, u.name, l.revision, "
               "l.workfile_name, l.locked_at, a.id, a.owner, a.description, a.comment_prefix") +
           more +
           " FROM archive a JOIN revision r ON r.archive_id = a.id "
           "AND r.number = (SELECT max(number) FROM revision WHERE archive_id = a.id) "
           "LEFT JOIN archive_lock l ON l.archive_id = a.id LEFT JOIN store_user u ON u.id = l.user_id ";
}

// The joins and conditions that find the archives of a directory, $1 to $3.
constexpr const char* kInDirectory =
    "JOIN directory d ON d.id = a.directory_id JOIN project_view v ON v.id = d.view_id "
    "JOIN project p ON p.id = v.project_id WHERE p.name = $1 AND v.name = $2 AND d.path_key = $3 ";


// Paths are matched on their lower-case form, so "Src/A" and "src/a" are the same directory. The
// result is empty when the view has no such directory.
std::optional<std::int64_t> directoryIdOf(pq::Connection& db, std::int64_t view, const std::string& appendedPath) {
    auto found =
        db.run("SELECT id FROM directory WHERE view_id = $1 AND path_key = $2", {view, lowerCase(appendedPath)});
    if (found.rows() == 0) return std::nullopt;
    return found.integer(0, 0);
}

// Matches the name in lower case and does not look at the obsolete flag, so a removed archive is
// found too. createArchive relies on that to revive it.
std::optional<std::int64_t> findArchive(pq::Connection& db, std::int64_t directory, const std::string& name) {
    auto found =
        db.run("SELECT id FROM archive WHERE directory_id = $1 AND name_key = $2", {directory, lowerCase(name)});
    if (found.rows() == 0) return std::nullopt;
    return found.integer(0, 0);
}

// User names are compared as given, without folding their case. Some callers want only the refusal
// and ignore the id.
std::int64_t userIdOf(pq::Connection& db, const std::string& name) {
    auto found = db.run("SELECT id FROM store_user WHERE name = $1", {name});
    if (found.rows() == 0) throw Refusal("Unknown user " + inQuotes(name) + ".");
    return found.integer(0, 0);
}

std::int64_t projectIdOf(pq::Connection& db, const std::string& name) {
    auto found = db.run("SELECT id FROM project WHERE name = $1", {name});
    if (found.rows() == 0) throw Refusal("Unknown project " + inQuotes(name) + ".");
    return found.integer(0, 0);
}

// The project is looked up while the parameters are built, so an unknown project is refused before
// the view is asked for.
std::int64_t viewIdOf(pq::Connection& db, const DirectoryKey& directory) {
    auto found = db.run("SELECT id FROM project_view WHERE project_id = $1 AND name = $2",
                        {projectIdOf(db, directory.project), directory.view});
    if (found.rows() == 0)
        throw Refusal("Unknown view " + inQuotes(directory.view) + " in project " + inQuotes(directory.project) + ".");
    return found.integer(0, 0);
}

// Why a look-up found no archive: no such project or view, else no such archive.
[[noreturn]] void refuseMissing(pq::Connection& db, const DirectoryKey& directory,
                                const std::string& shortWorkfileName) {
    // Called for its refusal alone. If it returns, the project and view exist, and what is missing
    // is the archive or its directory.
    viewIdOf(db, directory);
    throw Refusal("No archive for " + inQuotes(shortWorkfileName) + " in this directory.");
}

// The archive of that name, in one statement: its summary and header
// (summarySelect's columns), and column 14 the id of `user` (null when
// the store does not know that user).
pq::Result locate(pq::Connection& db, const DirectoryKey& directory, const std::string& shortWorkfileName,
                  const std::string& user) {
    // Built once and reused by later calls. The parameters go by number, not by place: $5 stands
    // in the select list, ahead of $1 to $4 in the conditions.
    static const std::string sql =
        summarySelect(", (SELECT id FROM store_user WHERE name = $5)") + kInDirectory + "AND a.name_key = $4";
    // The path and the name are lowered here because path_key and name_key hold lower-case text; a
    // mixed-case value would match nothing.
    auto found = db.run(sql, {directory.project, directory.view, lowerCase(directory.appendedPath),
                              lowerCase(shortWorkfileName), user});
    if (found.rows() == 0) refuseMissing(db, directory, shortWorkfileName);
    return found;
}

// Every change to an existing archive starts here. A missing archive is refused before an unknown
// user, since locate throws first.
Target targetOf(pq::Connection& db, const DirectoryKey& directory, const std::string& shortWorkfileName,
                const std::string& user) {
    auto found = locate(db, directory, shortWorkfileName, user);
    if (found.isNull(0, 14)) throw Refusal("Unknown user " + inQuotes(user) + ".");
    // The callers unpack this by position as archive id, user id and summary, so the order of the
    // three matters.
    return {found.integer(0, 10), found.integer(0, 14), readSummary(found, 0)};
}

// Reads the summary anew by id, on the caller's connection, so it shows what the same write has
// already changed. An id without an archive ends in the same error as an archive without
// revisions.
ArchiveSummary summaryOf(pq::Connection& db, std::int64_t archive) {
    auto rows = db.run(summarySelect() + "WHERE a.id = $1", {archive});
    if (rows.rows() == 0) throw DatabaseError("archive without revisions");
    return readSummary(rows, 0);
}

// The archive's history up to revision `newest`: what the cache has of it,
// and the revisions it lacks read from the database. A read keeps what it
// made in the cache; a write keeps it only once it has committed (`keep`
// unset here).
SharedHistory historyOf(pq::Connection& db, std::int64_t archive, int newest, HistoryCache& cache, bool keep) {
    SharedHistory cached = cache.find(archive);
    // `after` is the last revision already at hand and is excluded, while `newest` is included.
    // With after = 5 and newest = 8 the query gives revisions 6, 7 and 8, in that order.
    SharedHistory history = historyFrom(cached, newest, cache.encoder, [&](std::size_t after) {
        auto rows = db.run(
            "SELECT number, creator, checked_in_at, workfile_time, description FROM revision "
            "WHERE archive_id = $1 AND number > $2 AND number <= $3 ORDER BY number",
            {archive, static_cast<std::int64_t>(after), newest});
        std::vector<Revision> added;
        for (int row = 0; row < rows.rows(); ++row)
            added.push_back(Revision{static_cast<int>(rows.integer(row, 0)), rows.text(row, 1), 0,
                                     rows.integer(row, 2), rows.integer(row, 3), rows.text(row, 4)});
        return added;
    });
    // A history equal to the cached one is not stored again. Writes pass `keep` as false and hand
    // their history over through `recorded.histories` instead.
    if (keep && history != cached) cache.keep(archive, history, false);
    return history;
}

// The archive's information from its row of summarySelect.
ArchiveInfo infoFrom(pq::Connection& db, const pq::Result& found, HistoryCache& cache, bool keep) {
    ArchiveInfo info;
    auto archive = found.integer(0, 10);
    info.summary = readSummary(found, 0);
    info.owner = found.text(0, 11);
    info.moduleDescription = found.text(0, 12);
    info.commentPrefix = found.text(0, 13);
    // The newest number comes from the row already read and bounds the history query, so a
    // revision added since then is not fetched and the history does not run ahead of the summary.
    info.history = historyOf(db, archive, info.summary.defaultRevision, cache, keep);
    // Ordered by row id, so labels come in the order they were first set. A label that checkIn
    // moves to another revision keeps its row, and with it its place.
    auto labels = db.run("SELECT label, revision FROM label WHERE archive_id = $1 ORDER BY id", {archive});
    for (int row = 0; row < labels.rows(); ++row)
        info.labels.push_back(Label{labels.text(row, 0), static_cast<int>(labels.integer(row, 1))});
    return info;
}

// For writes that have just inserted a revision: the same connection sees the new row, which is
// also why the missing-row case is not tested here.
ArchiveInfo infoOf(pq::Connection& db, std::int64_t archive, HistoryCache& cache, bool keep) {
    return infoFrom(db, db.run(summarySelect() + "WHERE a.id = $1", {archive}), cache, keep);
}

// Turns the caller's choice into a revision number. byLabel is tested first, so a label spelled
// like a revision number is still looked up as a label. `summary` must belong to `archive`,
// because its newest revision answers the default choice and is what trunkNumber is given to judge
// the text by.
int resolve(pq::Connection& db, std::int64_t archive, const ArchiveSummary& summary, const RevisionChoice& choice) {
    if (choice.byLabel) {
        auto found = db.run("SELECT revision FROM label WHERE archive_id = $1 AND label = $2", {archive, choice.text});
        if (found.rows() == 0)
            throw Refusal("Unknown label " + inQuotes(choice.text) + " of " + inQuotes(summary.shortWorkfileName) +
                          ".");
        return static_cast<int>(found.integer(0, 0));
    }
    if (choice.text == kDefaultRevision) return summary.defaultRevision;
    auto number = trunkNumber(choice.text, summary.defaultRevision);
    if (!number)
        throw Refusal("Unknown revision " + inQuotes(choice.text) + " of " + inQuotes(summary.shortWorkfileName) + ".");
    return *number;
}

// The caller picks `number` and must pass the digest of this same `content`; neither is checked
// here. The creator is stored as a name rather than as a user id. The check-in time is this
// server's clock, while the workfile's time is the caller's.
void insertRevision(pq::Connection& db, std::int64_t archive, int number, const std::string& creator,
                    const std::string& description, std::int64_t workfileTimestamp, const Bytes& content,
                    const std::string& digest) {
    db.send(
        "INSERT INTO revision (archive_id, number, creator, checked_in_at, workfile_time, description, digest, "
        "content) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
        {archive, number, creator, now(), workfileTimestamp, description, digest, textView(content)});
}

// The lock that `user` (of that id) now holds: the summary after it, without reading it again.
Lock putLock(pq::Connection& db, std::int64_t archive, std::int64_t userId, const std::string& user, int revision,
             const std::string& workfile) {
    // One reading of the clock serves both the row and the returned lock. Callers put this lock
    // into the summary they send, so a second now() could make the reply differ from the database.
    Lock lock{user, revision, workfile, now()};
    // An archive has at most one lock row, so a user who locks again replaces the revision and
    // workfile instead of failing. The same statement would also overwrite another user's lock;
    // callers have to refuse that case beforehand.
    db.send(
        "INSERT INTO archive_lock (archive_id, user_id, revision, workfile_name, locked_at) "
        "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (archive_id) DO UPDATE SET user_id = excluded.user_id, "
        "revision = excluded.revision, workfile_name = excluded.workfile_name, locked_at = excluded.locked_at",
        {archive, userId, revision, workfile, lock.lockedAt});
    return lock;
}

// Deletes the lock whoever holds it, and does nothing if there is none. Whether the user may
// release it is for the caller to settle first.
void dropLock(pq::Connection& db, std::int64_t archive) {
    db.send("DELETE FROM archive_lock WHERE archive_id = $1", {archive});
}

// Contents from this size on are read while they are sent, a piece at a
// time, never held whole.
constexpr std::int64_t kStreamedContent = 1 << 20;

// A large content, each piece read on a connection of the pool when the
// socket takes it: revisions never change, so every piece is of the one
// the get found. The column is stored uncompressed (see the schema), so a
// piece reads only its own pages.
class PieceByPiece final : public StoredContent {
public:
    // Only notes where the content is; nothing is read until `read` is called. `size` must be the
    // stored length, as the sender learns the total from it.
    PieceByPiece(Pool& pool, std::int64_t archive, int revision, std::size_t size)
        : pool_(pool), archive_(archive), revision_(revision), size_(size) {}

    std::size_t size() const override { return size_; }
    void read(std::size_t offset, std::uint8_t* into, std::size_t length) override {
        // The connection is leased for this one piece and goes back when the call ends, so a slow
        // receiver does not hold one between pieces.
        auto lease = pool_.take();
        // SQL's substring counts from 1, hence offset + 1. A piece at offset 65536 of length 4096
        // is asked for as FROM 65537 FOR 4096, and the first piece as FROM 1.
        auto piece = (*lease).runBinary(
            "SELECT substring(content FROM $3 FOR $4) FROM revision WHERE archive_id = $1 AND number = $2",
            {archive_, revision_, offset + 1, length});
        // substring cut off by the end of the content gives fewer bytes rather than an error. The
        // length is therefore compared before copying, as copy_n would otherwise read past the
        // piece. A revision that is gone gives no row and fails here too.
        if (piece.rows() != 1 || piece.bytes(0, 0).size() != length) throw DatabaseError("a content changed its size");
        std::copy_n(piece.bytes(0, 0).data(), length, into);
    }

private:
    // Held by reference, and used after contentOf has returned, so the pool must outlive every
    // content still being sent.
    Pool& pool_;
    const std::int64_t archive_;
    const int revision_;
    const std::size_t size_;
};

// Fills one half of the part: the bytes for a small content, or a reader for a large one.
MessagePart contentOf(pq::Connection& db, Pool& pool, std::int64_t archive, int revision) {
    // The size test is part of the query, so a large content is not sent to this process just to
    // be measured. The limit is 1 << 20 = 1048576: a content of 1048575 bytes comes back whole,
    // one of 1048576 gives no row and is streamed.
    auto whole = db.runBinary(
        "SELECT content FROM revision WHERE archive_id = $1 AND number = $2 AND length(content) < $3",
        {archive, revision, kStreamedContent});
    if (whole.rows() == 1) {
        auto bytes = whole.bytes(0, 0);
        // Copied into a buffer of its own, so the part does not depend on the query result, which
        // ends with this function.
        return {std::make_shared<const Bytes>(bytes.begin(), bytes.end()), nullptr};
    }
    // No row above means either a large content or no such revision. This query tells the two
    // apart and gives the length the reader needs.
    auto size =
        db.run("SELECT length(content) FROM revision WHERE archive_id = $1 AND number = $2", {archive, revision});
    if (size.rows() != 1) throw DatabaseError("revision without a row");
    auto length = static_cast<std::size_t>(size.integer(0, 0));
    return {nullptr, std::make_shared<PieceByPiece>(pool, archive, revision, length)};
}

// Finds the way back from an archive to its directory, with the path as it was spelled when stored
// rather than its lower-case key. The archive must exist, as row 0 is read unchecked.
DirectoryKey directoryOf(pq::Connection& db, std::int64_t archive) {
    auto row = db.run(
        "SELECT p.name, v.name, d.appended_path FROM archive a "
        "JOIN directory d ON d.id = a.directory_id JOIN project_view v ON v.id = d.view_id "
        "JOIN project p ON p.id = v.project_id WHERE a.id = $1",
        {archive});
    return DirectoryKey{row.text(0, 0), row.text(0, 1), row.text(0, 2)};
}

}  // namespace

// `first` is the column where the ten summary columns start, so a query may put others before
// them. Their order is that of summarySelect, and the two must change together.
ArchiveSummary readSummary(const pq::Result& rows, int row, int first) {
    ArchiveSummary summary;
    summary.shortWorkfileName = rows.text(row, first);
    summary.attributeBits = static_cast<std::uint32_t>(rows.integer(row, first + 1));
    summary.obsoleteFlag = rows.integer(row, first + 2) != 0;
    summary.defaultRevision = static_cast<int>(rows.integer(row, first + 3));
    summary.defaultRevisionTime = rows.integer(row, first + 4);
    summary.defaultRevisionDigest = rows.text(row, first + 5);
    // The holder's name comes from a left join, so null here means that nobody holds a lock, and
    // the three columns after it are not read.
    if (!rows.isNull(row, first + 6))
        summary.lock = Lock{rows.text(row, first + 6), static_cast<int>(rows.integer(row, first + 7)),
                            rows.text(row, first + 8), rows.integer(row, first + 9)};
    return summary;
}

// Users.

void PostgresStore::addUser(const std::string& name, const PasswordHash& password) {
    checkUserName(name);
    impl_->write([&](pq::Connection& db, Recorded&) {
        // Looked up first so that a taken name gets a refusal that says so, rather than a database
        // error from the insert.
        if (db.run("SELECT 1 FROM store_user WHERE name = $1", {name}).rows() > 0)
            throw Refusal("User " + inQuotes(name) + " already exists.");
        db.run("INSERT INTO store_user (name, salt, hash, iterations) VALUES ($1, $2, $3, $4)",
               {name, password.salt, password.hash, password.iterations});
        return Delivery();
    });
}

int PostgresStore::removeUser(const std::string& name) {
    int released = 0;
    impl_->write([&](pq::Connection& db, Recorded& recorded) {
        auto user = userIdOf(db, name);
        // Read before the user is deleted, because the lock rows vanish with the user and could
        // not be listed afterwards.
        auto locked = db.run("SELECT archive_id FROM archive_lock WHERE user_id = $1 ORDER BY archive_id", {user});
        // Its locks go with it (ON DELETE CASCADE); every server tells of each.
        db.run("DELETE FROM store_user WHERE id = $1", {user});
        released = locked.rows();
        for (int row = 0; row < locked.rows(); ++row) {
            auto archive = locked.integer(row, 0);
            // Both look-ups run after the delete, so the recorded summary already shows the
            // archive without its lock.
            recorded.changes.push_back(
                {archive, {ArchiveChange::Kind::Unlocked, directoryOf(db, archive), {}, summaryOf(db, archive)}});
        }
        // Recorded even when the user held no locks, as the removal itself has to be told.
        recorded.removedUsers.push_back(name);
        return Delivery();
    });
    return released;
}

std::vector<std::string> PostgresStore::takeOutsideChanges() {
    // Taking the names and emptying the list happen under one hold of the mutex, so a name is
    // handed out once and none added in between is lost.
    std::lock_guard guard(impl_->publishing);
    return std::exchange(impl_->removedUsers, {});
}

void PostgresStore::login(const std::string& name, std::string_view passwordDigest) {
    // One statement, one snapshot: logins are many and each is one round trip.
    std::optional<PasswordHash> stored;
    // The highest iteration count of any user, or this default while the store has no users.
    std::uint32_t costliest = kPasswordIterations;
    {
        auto lease = impl_->pool.take();
        // max() without grouping gives one row even on an empty table, and the left join keeps it
        // when the name is unknown. Row 0 can thus be read without a check; for an unknown user
        // its columns 1 to 3 are null.
        auto found = (*lease).run(
            "SELECT m.most, u.salt, u.hash, u.iterations FROM (SELECT max(iterations) AS most FROM store_user) m "
            "LEFT JOIN store_user u ON u.name = $1",
            {name});
        if (!found.isNull(0, 0)) costliest = static_cast<std::uint32_t>(found.integer(0, 0));
        if (!found.isNull(0, 1))
            stored = PasswordHash{found.text(0, 1), found.text(0, 2), static_cast<std::uint32_t>(found.integer(0, 3))};
    }
    // Called after the block above has ended, so the connection is back in the pool while the
    // password is checked. `stored` is empty for an unknown name, and that case is left to
    // checkLogin as well.
    checkLogin(stored, costliest, passwordDigest, impl_->hashSlots);
}

std::vector<std::string> PostgresStore::listUsers() {
    return impl_->query([](pq::Connection& db) {
        std::vector<std::string> users;
        auto rows = db.run("SELECT name FROM store_user ORDER BY name");
        for (int row = 0; row < rows.rows(); ++row) users.push_back(rows.text(row, 0));
        return users;
    });
}

void PostgresStore::setPassword(const std::string& name, const PasswordHash& password) {
    impl_->write([&](pq::Connection& db, Recorded&) {
        // userIdOf runs while the parameters are built and refuses an unknown name. An UPDATE that
        // matched no row would pass without a word.
        db.run("UPDATE store_user SET salt = $1, hash = $2, iterations = $3 WHERE id = $4",
               {password.salt, password.hash, password.iterations, userIdOf(db, name)});
        return Delivery();
    });
}

// Projects and views.

void PostgresStore::addProject(const std::string& name, const std::map<std::string, std::string>& properties) {
    // The name and all properties are checked before the write begins, so bad input costs no
    // database work.
    checkName("project name", name);
    for (const auto& [key, value] : properties) {
        checkName("property name", key);
        checkLength("value of " + key, value, limit::kComment);
    }
    impl_->write([&](pq::Connection& db, Recorded&) {
        if (db.run("SELECT 1 FROM project WHERE name = $1", {name}).rows() > 0)
            throw Refusal("Project " + inQuotes(name) + " already exists.");
        // RETURNING gives the new id in the same statement; the properties and the first view need
        // it.
        auto project = db.run("INSERT INTO project (name) VALUES ($1) RETURNING id", {name}).integer(0, 0);
        for (const auto& [key, value] : properties)
            db.run("INSERT INTO project_property (project_id, key, value) VALUES ($1, $2, $3)", {project, key, value});
        // Every project starts with this view, so it can take archives without a call to addView.
        db.run("INSERT INTO project_view (project_id, name) VALUES ($1, 'Trunk'::bytea)", {project});
        return Delivery();
    });
}

void PostgresStore::addView(const std::string& project, const std::string& view) {
    checkName("view name", view);
    impl_->write([&](pq::Connection& db, Recorded&) {
        auto id = projectIdOf(db, project);
        // View names need to be unique only within their project, so the id is part of the test.
        if (db.run("SELECT 1 FROM project_view WHERE project_id = $1 AND name = $2", {id, view}).rows() > 0)
            throw Refusal("View " + inQuotes(view) + " already exists in project " + inQuotes(project) + ".");
        db.run("INSERT INTO project_view (project_id, name) VALUES ($1, $2)", {id, view});
        return Delivery();
    });
}

std::vector<Project> PostgresStore::listProjects() {
    return impl_->query([](pq::Connection& db) {
        std::vector<Project> projects;
        auto rows = db.run(
            "SELECT p.name, pp.key, pp.value FROM project p "
            "LEFT JOIN project_property pp ON pp.project_id = p.id ORDER BY p.name, pp.key");
        for (int row = 0; row < rows.rows(); ++row) {
            // The sort by project name puts a project's rows next to each other, so a changed name
            // starts a new entry. Rows (A, k1), (A, k2), (B, null) give A with two properties and
            // B with none.
            if (projects.empty() || projects.back().name != rows.text(row, 0))
                projects.push_back(Project{rows.text(row, 0), {}});
            // The left join gives a project without properties one row with a null key; it stays
            // in the list with an empty map.
            if (!rows.isNull(row, 1)) projects.back().properties[rows.text(row, 1)] = rows.text(row, 2);
        }
        return projects;
    });
}

std::map<std::string, std::vector<std::string>> PostgresStore::listViews() {
    return impl_->query([](pq::Connection& db) {
        std::map<std::string, std::vector<std::string>> views;
        // Sorted by view id within a project, so views come in the order they were added, starting
        // with the one addProject makes.
        auto rows = db.run(
            "SELECT p.name, v.name FROM project p JOIN project_view v ON v.project_id = p.id ORDER BY p.name, v.id");
        for (int row = 0; row < rows.rows(); ++row) views[rows.text(row, 0)].push_back(rows.text(row, 1));
        return views;
    });
}

std::vector<HeldLock> PostgresStore::listLocks(const std::string& project) {
    return impl_->query([&](pq::Connection& db) {
        // Run for its refusal: without it an unknown project would look the same as one without
        // locks.
        if (!project.empty()) projectIdOf(db, project);
        std::vector<HeldLock> locks;
        // An empty project name makes the first condition true for every row, which lists the
        // locks of all projects.
        auto rows = db.run(
            "SELECT p.name, v.name, d.appended_path, a.name, u.name, l.revision, l.workfile_name, l.locked_at "
            "FROM archive_lock l JOIN archive a ON a.id = l.archive_id "
            "JOIN directory d ON d.id = a.directory_id JOIN project_view v ON v.id = d.view_id "
            "JOIN project p ON p.id = v.project_id JOIN store_user u ON u.id = l.user_id "
            "WHERE $1::bytea = ''::bytea OR p.name = $1::bytea ORDER BY p.name, v.name, d.path_key, a.name_key",
            {project});
        for (int row = 0; row < rows.rows(); ++row)
            locks.push_back(HeldLock{
                {rows.text(row, 0), rows.text(row, 1), rows.text(row, 2)},
                rows.text(row, 3),
                {rows.text(row, 4), static_cast<int>(rows.integer(row, 5)), rows.text(row, 6), rows.integer(row, 7)}});
        return locks;
    });
}

// Reads of archives.

void PostgresStore::listDirectory(const DirectoryKey& directory, const Reply<std::vector<ArchiveSummary>>& reply) {
    // Worked out before the read because the second function below needs it to look up the
    // directory's last change.
    const std::string key = keyOf(directory);
    impl_->read(
        [&](pq::Connection& db) {
            static const std::string sql = summarySelect() + kInDirectory + "ORDER BY a.name_key";
            auto rows = db.run(sql, {directory.project, directory.view, lowerCase(directory.appendedPath)});
            // None: an empty directory, or one of a project or view the store lacks.
            if (rows.rows() == 0) viewIdOf(db, directory);
            // Reached with no rows when the view exists but holds nothing at this path; the reply
            // is then an empty list, not a refusal.
            std::vector<ArchiveSummary> summaries;
            for (int row = 0; row < rows.rows(); ++row) summaries.push_back(readSummary(rows, row));
            return reply(summaries);
        },
        [&](CommitNumber seen) {
            // Tells whether the directory changed after commit `seen`. A directory without an
            // entry has no recorded change and counts as unchanged.
            auto changed = impl_->lastDirectoryChange.find(key);
            return changed != impl_->lastDirectoryChange.end() && changed->second > seen;
        });
}

void PostgresStore::archiveInfo(const DirectoryKey& directory, const std::string& shortWorkfileName,
                                const Reply<ArchiveInfo>& reply) {
    // Set by the first function and used by the second, which asks whether this archive changed
    // after commit `seen`. It has a useful value only once locate has found the archive.
    std::int64_t archive = 0;
    impl_->read(
        [&](pq::Connection& db) {
            // No user is needed to read, so an empty name is passed and column 14 is left alone;
            // targetOf is the one that refuses when it is null.
            auto found = locate(db, directory, shortWorkfileName, {});
            archive = found.integer(0, 10);
            // A read may store the history it builds in the cache at once, hence `true`; the
            // writes below pass `false`.
            return reply(infoFrom(db, found, impl_->histories, true));
        },
        [&](CommitNumber seen) { return impl_->lastChangeOf(archive) > seen; });
}

void PostgresStore::getRevision(const DirectoryKey& directory, const std::string& shortWorkfileName,
                                const RevisionChoice& choice, const Reply<FetchedRevision>& reply) {
    // Shared by both functions, as in archiveInfo: the first sets it, the second checks that
    // archive for later changes.
    std::int64_t archive = 0;
    impl_->read(
        [&](pq::Connection& db) {
            auto located = locate(db, directory, shortWorkfileName, {});
            archive = located.integer(0, 10);
            FetchedRevision found{infoFrom(db, located, impl_->histories, true), 0, {}};
            // Resolved against the summary just read, so the default revision and the info in the
            // same reply agree.
            found.revision = resolve(db, archive, found.info.summary, choice);
            // A large content is only attached here and read from the pool while it is sent, which
            // is why the pool goes along with the connection.
            found.content = contentOf(db, impl_->pool, archive, found.revision);
            return reply(found);
        },
        [&](CommitNumber seen) { return impl_->lastChangeOf(archive) > seen; });
}

// Changes to archives.

void PostgresStore::createArchive(const DirectoryKey& directory, const std::string& user, NewArchive archive,
                                  const Reply<ArchiveInfo>& reply) {
    checkWorkfileName(archive.shortWorkfileName);
    checkLength("folder", directory.appendedPath, limit::kPath);
    checkLength("description", archive.archiveDescription, limit::kComment);
    const auto& config = impl_->config;
    // Attributes given by the caller win over the configured ones, zero included, since only an
    // absent value falls back.
    auto attributes =
        archive.attributeBits.value_or(config.attributesFor(archive.shortWorkfileName, textView(archive.content)));
    auto commentPrefix = config.commentPrefixFor(archive.shortWorkfileName);
    // Hashed before the write begins, so a large content does not lengthen the write.
    auto digest = sha1(textView(archive.content));
    impl_->write([&](pq::Connection& db, Recorded& recorded) {
        userIdOf(db, user);  // acts only for a user the store knows
        auto view = viewIdOf(db, directory);
        // Several adds may name the same directory; the insert then does nothing and the directory
        // keeps its first spelling. A skipped insert returns no id, so the look-up below fetches
        // it in both cases, and finds a row in both.
        db.run("INSERT INTO directory (view_id, appended_path, path_key) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
               {view, directory.appendedPath, lowerCase(directory.appendedPath)});
        auto folder = *directoryIdOf(db, view, directory.appendedPath);
        std::int64_t id = 0;
        if (auto existing = findArchive(db, folder, archive.shortWorkfileName)) {
            // A removed (obsolete) archive added again: a new revision after
            // its history, under the name and attributes of the new add.
            id = *existing;
            auto before = summaryOf(db, id);
            if (!before.obsoleteFlag)
                throw Refusal("An archive for " + inQuotes(archive.shortWorkfileName) + " already exists.");
            // Numbered from the summary read before the change, so the old revisions stay and the
            // new one follows them.
            insertRevision(db, id, nextRevision(before), user, archive.archiveDescription, archive.workfileTimestamp,
                           archive.content, digest);
            // name_key stays as it is, because the archive was found by that key; only the
            // spelling can differ, as with "Readme.txt" added again as "README.txt". The archive's
            // owner, description and comment prefix remain those of the first add.
            db.run("UPDATE archive SET obsolete = 0, name = $1, attributes = $2 WHERE id = $3",
                   {archive.shortWorkfileName, attributes, id});
        } else {
            id = db.run(
                       "INSERT INTO archive (directory_id, name_key, name, attributes, owner, description, "
                       "comment_prefix) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                       {folder, lowerCase(archive.shortWorkfileName), archive.shortWorkfileName, attributes, user,
                        archive.archiveDescription, commentPrefix})
                     .integer(0, 0);
            // Has to come before infoOf: summarySelect finds no row for an archive without a
            // revision.
            insertRevision(db, id, 1, user, archive.archiveDescription, archive.workfileTimestamp, archive.content,
                           digest);
        }
        auto info = infoOf(db, id, impl_->histories, false);
        // The history goes with the record of this write and not into the cache yet, so a write
        // that fails leaves no revision behind there.
        recorded.histories.emplace_back(id, info.history);
        recorded.changes.push_back({id, {ArchiveChange::Kind::Created, directory, {}, info.summary}});
        return reply(info);
    });
}

void PostgresStore::checkIn(const DirectoryKey& directory, const std::string& user, CheckIn checkIn,
                            const Reply<ArchiveInfo>& reply) {
    // Checked and hashed before the write begins, so bad input is refused without touching the
    // database.
    checkCheckIn(checkIn);
    auto digest = sha1(textView(checkIn.content));
    impl_->write([&](pq::Connection& db, Recorded& recorded) {
        auto [id, uid, before] = targetOf(db, directory, checkIn.shortWorkfileName, user);
        // Must stay ahead of the inserts below, which overwrite or drop the lock without asking
        // whose it is.
        refuseCheckIn(before, user);
        const bool holdsLock = before.lock.has_value();
        int number = nextRevision(before);
        insertRevision(db, id, number, user, checkIn.checkInComment, checkIn.workfileTimestamp, checkIn.content,
                       digest);
        // A label the archive already has is moved to the new revision rather than refused or
        // doubled.
        if (checkIn.labelString)
            db.send(
                "INSERT INTO label (archive_id, label, revision) VALUES ($1, $2, $3) "
                "ON CONFLICT (archive_id, label) DO UPDATE SET revision = excluded.revision",
                {id, *checkIn.labelString, number});
        // With lockFlag the user ends up holding a lock on the new revision, whether or not they
        // held one before: if `number` is 5, a lock on 4 now names 5. Without it a lock that was
        // held is released, and an unlocked archive needs no statement.
        if (checkIn.lockFlag)
            putLock(db, id, uid, user, number, checkIn.fullWorkfileName);
        else if (holdsLock)
            dropLock(db, id);
        // Read after the label and lock statements, so the reply and the recorded change show
        // their effect.
        auto info = infoOf(db, id, impl_->histories, false);
        recorded.histories.emplace_back(id, info.history);
        recorded.changes.push_back({id, {ArchiveChange::Kind::CheckedIn, directory, {}, info.summary}});
        return reply(info);
    });
}

void PostgresStore::lock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                         const std::string& revisionString, const std::string& fullWorkfileName,
                         const Reply<ArchiveSummary>& reply) {
    checkLength("workfile name", fullWorkfileName, limit::kPath);
    impl_->write([&](pq::Connection& db, Recorded& recorded) {
        auto [id, uid, before] = targetOf(db, directory, shortWorkfileName, user);
        // Both refusals come before putLock, which would replace another user's lock.
        refuseObsolete(before);
        refuseOthersLock(before, user);
        // byLabel is false, so the text is taken as a revision or the default one, and a label
        // name is not accepted.
        auto revision = resolve(db, id, before, RevisionChoice{false, revisionString});
        // A lock changes nothing else in the summary, so a copy with the new lock in it serves
        // without another query.
        auto after = before;
        after.lock = putLock(db, id, uid, user, revision, fullWorkfileName);
        recorded.changes.push_back({id, {ArchiveChange::Kind::Locked, directory, {}, after}});
        return reply(after);
    });
}

void PostgresStore::unlock(const DirectoryKey& directory, const std::string& user, const std::string& shortWorkfileName,
                           const Reply<ArchiveSummary>& reply) {
    impl_->write([&](pq::Connection& db, Recorded& recorded) {
        auto [id, uid, before] = targetOf(db, directory, shortWorkfileName, user);
        // Tested first, so an archive without a lock gets this message and refuseOthersLock sees
        // only locked ones.
        if (!before.lock) throw Refusal(inQuotes(before.shortWorkfileName) + " is not locked.");
        refuseOthersLock(before, user);
        dropLock(db, id);
        auto after = before;
        // The copy must lose its lock too, since it is both the reply and the recorded change.
        after.lock.reset();
        recorded.changes.push_back({id, {ArchiveChange::Kind::Unlocked, directory, {}, after}});
        return reply(after);
    });
}

void PostgresStore::setObsolete(const DirectoryKey& directory, const std::string& user,
                                const std::string& shortWorkfileName, bool obsolete,
                                const Reply<ArchiveSummary>& reply) {
    impl_->write([&](pq::Connection& db, Recorded& recorded) {
        auto [id, uid, before] = targetOf(db, directory, shortWorkfileName, user);
        // After this a remaining lock is the user's own, so it may be dropped below.
        refuseOthersLock(before, user);
        // An obsolete archive takes no check-in, so the user's lock would only be in the way.
        bool releasesLock = obsolete && before.lock;
        // Nothing would change, so the current summary is the reply and no change is recorded. An
        // archive already obsolete but still locked goes on, to have its lock released.
        if (before.obsoleteFlag == obsolete && !releasesLock) return reply(before);
        if (releasesLock) dropLock(db, id);
        db.send("UPDATE archive SET obsolete = $1 WHERE id = $2", {obsolete ? 1 : 0, id});
        auto after = before;
        after.obsoleteFlag = obsolete;
        if (releasesLock) after.lock.reset();
        recorded.changes.push_back({id, {ArchiveChange::Kind::ObsoleteChanged, directory, {}, after}});
        return reply(after);
    });
}

void PostgresStore::rename(const DirectoryKey& directory, const std::string& user,
                           const std::string& oldShortWorkfileName, const std::string& newShortWorkfileName,
                           const Reply<ArchiveSummary>& reply) {
    // Only the new name is checked; a malformed old one simply finds no archive.
    checkWorkfileName(newShortWorkfileName);
    impl_->write([&](pq::Connection& db, Recorded& recorded) {
        auto [id, uid, before] = targetOf(db, directory, oldShortWorkfileName, user);
        refuseOthersLock(before, user);
        // The directory is taken from the archive itself, as targetOf does not return it. `id <>
        // $1` leaves the archive out of the comparison, so a rename that only changes case,
        // "readme.txt" to "ReadMe.txt", is allowed. Obsolete archives still occupy their names.
        if (db.run("SELECT 1 FROM archive WHERE directory_id = (SELECT directory_id FROM archive WHERE id = $1) "
                   "AND name_key = $2 AND id <> $1",
                   {id, lowerCase(newShortWorkfileName)})
                .rows() > 0)
            throw Refusal("An archive for " + inQuotes(newShortWorkfileName) + " already exists.");
        // Name and key change together; look-ups go by the key, so a stale one would keep the
        // archive under its old name.
        db.run("UPDATE archive SET name = $1, name_key = $2 WHERE id = $3",
               {newShortWorkfileName, lowerCase(newShortWorkfileName), id});
        // The lock names the workfile by its full name; it follows the rename.
        if (auto renamed = renamedLockWorkfile(before, newShortWorkfileName))
            db.run("UPDATE archive_lock SET workfile_name = $1 WHERE archive_id = $2", {*renamed, id});
        // Read again because both the name and the lock's workfile may have changed.
        auto after = summaryOf(db, id);
        // The old name is recorded separately, as `after` holds only the new one.
        recorded.changes.push_back({id, {ArchiveChange::Kind::Renamed, directory, before.shortWorkfileName, after}});
        return reply(after);
    });
}

// The store as a whole.

void PostgresStore::openReadConnections() {
    // The leases are kept until the end so that each take has to yield a different connection.
    // Released one by one, the same connection could be handed out every time.
    std::vector<Pool::Lease> leases;
    for (int i = 0; i < impl_->pool.most(); ++i) leases.push_back(impl_->pool.take());
}

void PostgresStore::setChangeObserver(std::function<void(const ArchiveChange&, CommitNumber)> observer) {
    // Replaced under the same mutex that guards the other publishing state, such as `handed` and
    // `removedUsers`.
    std::lock_guard guard(impl_->publishing);
    impl_->observer = std::move(observer);
}

// historyOf passes this encoder on whenever it builds a history; those built before the call were
// made with the previous one.
void PostgresStore::setHeaderEncoder(HeaderEncoder encoder) { impl_->histories.encoder = std::move(encoder); }

CommitNumber PostgresStore::durable() const {
    std::lock_guard guard(impl_->publishing);
    return impl_->handed;
}

void PostgresStore::waitDurable(CommitNumber commit) {
    // A unique_lock, since waiting has to release the mutex for `handed` to move on.
    std::unique_lock lock(impl_->publishing);
    // Returns at once if the commit has been reached, and otherwise waits without a time limit.
    // The condition is tested again after each wake-up, so an earlier commit's notice does not end
    // the wait.
    impl_->published.wait(lock, [&] { return impl_->handed >= commit; });
}

}  // namespace server
