// Revisions: an archive's history and its cache, the contents, getting a
// revision and checking one in.
#include "server/StoreImpl.h"
#include "server/StoreRules.h"

#include <algorithm>

namespace server {

namespace {

// The archive's history up to revision `newest`: what the cache has of it,
// and the revisions it lacks read from the database.
SharedHistory historyOf(Database& db, std::int64_t archive, int newest, const SharedHistory& cached,
                        const Store::HeaderEncoder& encode) {
    // The callback reads only the rows numbered above `after` and up to `newest`: with `after` 3
    // and `newest` 5 it reads revisions 4 and 5. The upper bound keeps the history in step with
    // the summary that `newest` comes from.
    return historyFrom(cached, newest, encode, [&](std::size_t after) {
        Statement rows(db,
                       "SELECT number, creator, checked_in_at, workfile_time, description FROM revision "
                       "WHERE archive_id = ? AND number > ? AND number <= ? ORDER BY number");
        rows.bind(1, archive).bind(2, static_cast<std::int64_t>(after)).bind(3, newest);
        std::vector<Revision> added;
        // No column is selected for the third field, which gets 0 here, so columns 2 to 4 fill the
        // fields that follow it.
        while (rows.step())
            added.push_back(Revision{static_cast<int>(rows.integer(0)), rows.text(1), 0, rows.integer(2),
                                     rows.integer(3), rows.text(4)});
        return added;
    });
}

// Contents from this size on are read while they are sent, a piece at a
// time, never held whole.
constexpr std::int64_t kStreamedContent = 1 << 20;

// A large content on a connection of its own, which its open blob holds in
// one read transaction until the content is sent: the store's read
// connections stay free for the requests meanwhile. The send queue holds
// one such content per client at a time, as it holds one large answer.
class BlobContent final : public StoredContent {
public:
    BlobContent(const std::filesystem::path& file, std::int64_t rowid)
        : connection_(openReadConnection(file)), blob_(*connection_, "revision", "content", rowid) {}

    std::size_t size() const override { return blob_.size(); }
    void read(std::size_t offset, std::uint8_t* into, std::size_t length) override {
        blob_.read(offset, into, length);
    }

private:
    // Declared before the blob, which is opened on it: members are destroyed in reverse order, so
    // the blob closes while its connection still exists.
    std::unique_ptr<Database> connection_;
    Database::Blob blob_;
};

// Fills one of the two members of the part and leaves the other null: the bytes themselves below
// kStreamedContent, an open blob from it on. A content of 1048575 bytes is read whole, one of
// 1048576 bytes is streamed.
MessagePart contentOf(Database& db, const std::filesystem::path& file, std::int64_t archive, int revision) {
    // The length decides how to read before any content is loaded. Opening a blob takes the rowid,
    // which is not the revision's number.
    Statement row(db, "SELECT rowid, length(content) FROM revision WHERE archive_id = ? AND number = ?");
    if (!row.bind(1, archive).bind(2, revision).step()) throw DatabaseError("revision without a row");
    if (row.integer(1) >= kStreamedContent) return {nullptr, std::make_shared<BlobContent>(file, row.integer(0))};
    return {std::make_shared<const Bytes>(db.readBlob("revision", "content", row.integer(0))), nullptr};
}

}  // namespace

// For callers that have no summary yet: reads it, then does the same as the overload below.
ArchiveInfo infoOf(Database& db, std::int64_t archive, HistoryCache& cache, SharedHistory* written) {
    return infoOf(db, archive, summaryOf(db, archive), cache, written);
}

// Puts the info together from a summary the caller has, which checkIn computes instead of reading.
// `archive` must be the id of an existing row. With `written` the history goes to the caller and
// the cache is left alone, because a write that is still under way may yet fail; without it a
// history that has grown is kept in the cache.
ArchiveInfo infoOf(Database& db, std::int64_t archive, ArchiveSummary summary, HistoryCache& cache,
                   SharedHistory* written) {
    ArchiveInfo info;
    info.summary = std::move(summary);

    Statement header(db, "SELECT owner, description, comment_prefix FROM archive WHERE id = ?");
    header.bind(1, archive).step();
    info.owner = header.text(0);
    info.moduleDescription = header.text(1);
    info.commentPrefix = header.text(2);

    SharedHistory cached = cache.find(archive);
    // The summary's newest revision is the limit, so history and summary describe the same state
    // even if the cache was filled at another time.
    info.history = historyOf(db, archive, info.summary.defaultRevision, cached, cache.encoder);
    if (written)
        *written = info.history;
    else if (info.history != cached)
        cache.keep(archive, info.history, false);

    // In the order the labels were first given: moving a label to another revision updates its
    // row, which keeps its rowid and so its place.
    Statement labels(db, "SELECT label, revision FROM label WHERE archive_id = ? ORDER BY rowid");
    labels.bind(1, archive);
    while (labels.step()) info.labels.push_back(Label{labels.text(0), static_cast<int>(labels.integer(1))});
    return info;
}

// Turns a client's choice into a revision number. A choice by label is looked up only as a label,
// even if its text reads like "1.2". `summary` must be of the same archive, since its newest
// revision is both the default and the upper limit.
int resolve(Database& db, std::int64_t archive, const ArchiveSummary& summary, const RevisionChoice& choice) {
    if (choice.byLabel) {
        Statement query(db, "SELECT revision FROM label WHERE archive_id = ? AND label = ?");
        if (!query.bind(1, archive).bind(2, choice.text).step())
            throw Refusal("Unknown label " + inQuotes(choice.text) + " of " + inQuotes(summary.shortWorkfileName) +
                          ".");
        return static_cast<int>(query.integer(0));
    }
    if (choice.text == kDefaultRevision) return summary.defaultRevision;
    // With newest revision 5, "1.5" gives 5 and "1.6" is refused without asking the database.
    auto number = trunkNumber(choice.text, summary.defaultRevision);
    if (!number)
        throw Refusal("Unknown revision " + inQuotes(choice.text) + " of " + inQuotes(summary.shortWorkfileName) + ".");
    return *number;
}

// The limit is tested before adding, so the result is at most kMaxRevision.
int nextRevision(const ArchiveSummary& summary) {
    if (summary.defaultRevision >= kMaxRevision)
        throw Refusal(inQuotes(summary.shortWorkfileName) + " has reached the last revision, " +
                      revisionString(kMaxRevision) + ".");
    return summary.defaultRevision + 1;
}

// Returns the check-in time it stored, so that the caller can complete its summary without reading
// the row back. The number should come from nextRevision: one that exists already breaks the
// table's primary key.
std::int64_t insertRevision(Database& db, std::int64_t archive, int number, const std::string& creator,
                            const std::string& description, std::int64_t workfileTimestamp,
                            const PreparedContent& content) {
    const std::int64_t checkedInAt = now();
    Statement insert(db,
                     "INSERT INTO revision (archive_id, number, creator, checked_in_at, workfile_time, description, "
                     "digest, content) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, archive)
        .bind(2, number)
        .bind(3, creator)
        .bind(4, checkedInAt)
        .bind(5, workfileTimestamp)
        .bind(6, description);
    insert.bindBlob(7, content.digest).bindBlob(8, textView(content.bytes)).run();
    return checkedInAt;
}

void SqliteStore::setHeaderEncoder(HeaderEncoder encoder) { impl_->histories.encoder = std::move(encoder); }

void SqliteStore::getRevision(const DirectoryKey& directory, const std::string& shortWorkfileName,
                              const RevisionChoice& choice, const Reply<FetchedRevision>& reply) {
    impl_->readAndDeliver(
        [&](Database& db) {
            // One database connection serves all the steps, and the choice is resolved against the
            // summary just read. The id goes along with the result, for the second function to
            // use.
            auto id = archiveId(db, directory, shortWorkfileName);
            FetchedRevision found{infoOf(db, id, impl_->histories), 0, {}};
            found.revision = resolve(db, id, found.info.summary, choice);
            found.content = contentOf(db, impl_->file, id, found.revision);
            return std::pair(id, std::move(found));
        },
        // Revisions never change: only what is said about the archive is made again.
        [&](Database& db, std::int64_t id, FetchedRevision& fetched) {
            // The revision number and content stay as first resolved, even if a newer revision has
            // become the default since.
            fetched.info = infoOf(db, id, impl_->histories);
        },
        reply);
}

void SqliteStore::checkIn(const DirectoryKey& directory, const std::string& user, CheckIn checkIn,
                          const Reply<ArchiveInfo>& reply) {
    // Checking the texts and preparing the content need no database, so both are done before the
    // write begins.
    checkCheckIn(checkIn);
    PreparedContent content(std::move(checkIn.content));
    impl_->write([&](Changes& changes) {
        auto& db = impl_->db;
        auto [id, uid, before] = targetOf(db, directory, checkIn.shortWorkfileName, user);
        refuseCheckIn(before, user);
        // Past refuseCheckIn, a lock that is there belongs to this user.
        const bool holdsLock = before.lock.has_value();

        // What the summary reads after the change, known without reading it.
        auto after = before;
        // If the newest revision was 4, the new row gets number 5 and the summary names 5 as its
        // default.
        after.defaultRevision = nextRevision(before);
        const int number = after.defaultRevision;
        after.defaultRevisionTime =
            insertRevision(db, id, number, user, checkIn.checkInComment, checkIn.workfileTimestamp, content);
        after.defaultRevisionDigest = content.digest;
        // The revision's row has to exist by now, as the label's foreign key refers to it. A label
        // the archive already has moves to the new revision.
        if (checkIn.labelString)
            Statement(db,
                      "INSERT INTO label (archive_id, label, revision) VALUES (?, ?, ?) "
                      "ON CONFLICT (archive_id, label) DO UPDATE SET revision = excluded.revision")
                .bind(1, id)
                .bind(2, *checkIn.labelString)
                .bind(3, number)
                .run();
        // A check-in ends the user's lock unless lockFlag asks for one. That one is set at the new
        // revision, which refuseCheckIn will compare with the newest at the next check-in.
        after.lock.reset();
        if (checkIn.lockFlag) {
            after.lock = Lock{user, number, checkIn.fullWorkfileName, now()};
            putLock(db, id, uid, *after.lock);
        } else if (holdsLock) {
            dropLock(db, id);
        }

        SharedHistory history;
        auto info = infoOf(db, id, std::move(after), impl_->histories, &history);
        // `after` has been moved into `info`, so the summary is taken from there. The history
        // travels with the change instead of being put in the cache here.
        changes.push_back({id, {ArchiveChange::Kind::CheckedIn, directory, {}, info.summary}, std::move(history)});
        return reply(info);
    });
}

}  // namespace server
