// What the store hands out: plain values, copied out of one transaction.
// Texts and contents are byte strings, passed on unchanged.
#pragma once

#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// Contents and encoded messages. Contents can be hundreds of megabytes, so
// they are moved and shared, never copied on their way.
using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

inline std::string_view textView(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A stored content too large to be read whole before it is sent: it is read
// in pieces where it is sent. Revisions never change, so a later read gives
// the bytes the get found.
class StoredContent {
public:
    virtual ~StoredContent() = default;
    virtual std::size_t size() const = 0;
    // `length` bytes from `offset` on; throws DatabaseError.
    virtual void read(std::size_t offset, std::uint8_t* into, std::size_t length) = 0;
};

// A part of a message on its way: bytes held, or a stored content.
struct MessagePart {
    SharedBytes bytes;
    std::shared_ptr<StoredContent> stored;

    std::size_t size() const { return stored ? stored->size() : bytes->size(); }
};

// The archive attribute word; bit positions as the clients read them.
namespace attribute {
constexpr std::uint32_t CHECKLOCK = 1u << 0;
constexpr std::uint32_t DELETEWORK = 1u << 1;
constexpr std::uint32_t EXPANDKEYWORDS = 1u << 2;
constexpr std::uint32_t PROTECTARCHIVE = 1u << 3;
constexpr std::uint32_t PROTECTWORKFILE = 1u << 4;
constexpr std::uint32_t BINARYFILE = 1u << 5;
constexpr std::uint32_t JOURNALFILE = 1u << 6;
constexpr std::uint32_t COMPRESSION = 1u << 7;
constexpr std::uint32_t AUTOMERGE = 1u << 8;
constexpr std::uint32_t COMPUTEDELTA = 1u << 9;  // set means no delta: kept inverted
constexpr std::uint32_t LATESTREVONLY = 1u << 10;
// The names in bit order: the bit of a name is its position.
inline constexpr const char* names[] = {"CHECKLOCK",       "DELETEWORK",   "EXPANDKEYWORDS", "PROTECTARCHIVE",
                                        "PROTECTWORKFILE", "BINARYFILE",   "JOURNALFILE",    "COMPRESSION",
                                        "AUTOMERGE",       "COMPUTEDELTA", "LATESTREVONLY"};
}  // namespace attribute

// Revisions form one trunk 1.1, 1.2, ...: a revision is its trunk number n,
// its text "1.n". The text clients send to mean the newest revision:
inline constexpr const char* kDefaultRevision = "Default Revision";
// Revision numbers and counts travel as signed 16-bit numbers.
inline constexpr int kMaxRevision = 32767;

// "1.n" of trunk revision n.
inline std::string revisionString(int revision) { return "1." + std::to_string(revision); }

// The longest texts the store keeps, in bytes, so that every client can take
// what it is sent: the provider copies names and paths into buffers of 260
// bytes, and lets its IDE take comments of up to 65535.
namespace limit {
// User, project, view, property and file names, labels.
inline constexpr std::size_t kName = 255;
// Folders below a project's root, full workfile names: 260 with the terminator.
inline constexpr std::size_t kPath = 259;
// Comments, descriptions, property values.
inline constexpr std::size_t kComment = 65535;
// User names, checked when a user is added: an IDE keeps the user it is
// told of in a buffer of SCC_USER_LEN (31) bytes and a terminator.
inline constexpr std::size_t kUserName = 31;
}  // namespace limit

// One server directory: the folder below a project's root (backslash-separated,
// empty for the root) in one view.
struct DirectoryKey {
    std::string project;
    std::string view;
    std::string appendedPath;
};

// What tells one directory from another: folders match ignoring letter case
// (code page 1252), as Windows clients see them. Wire texts never hold a zero
// byte, so it cannot be part of a name.
inline std::string keyOf(const DirectoryKey& directory) {
    return directory.project + '\0' + directory.view + '\0' + platform::text::lowerCase(directory.appendedPath);
}

struct Project {
    std::string name;
    std::map<std::string, std::string> properties;
};

// An archive has at most one lock.
struct Lock {
    std::string user;
    int revision = 0;
    std::string lockedWorkfileName;  // the client's full name of the locked workfile
    std::int64_t lockedAt = 0;
};

// What clients keep per file of a directory.
struct ArchiveSummary {
    std::string shortWorkfileName;  // as given when created or renamed
    int defaultRevision = 0;        // the newest revision; also the number of revisions
    std::int64_t defaultRevisionTime = 0;
    std::string defaultRevisionDigest;  // SHA-1 of that revision's content, 20 bytes
    std::uint32_t attributeBits = 0;
    bool obsoleteFlag = false;
    std::optional<Lock> lock;
};

// A lock as the administrator sees it: where, on what, whose, since when.
struct HeldLock {
    DirectoryKey directory;
    std::string shortWorkfileName;
    Lock lock;
};

struct Revision {
    int number = 0;
    std::string creator;
    int creatorIndex = 0;  // position of the creator in History::modifiers
    std::int64_t checkInDate = 0;
    std::int64_t workfileTimestamp = 0;  // the workfile's modification time the client gave
    std::string description;
};

struct Label {
    std::string labelString;
    int revision = 0;
};

// An archive's revisions, as committed. A committed revision never changes,
// so a history is shared, never changed once made, and a longer one of the
// same archive starts with it: it is made from a copy of the shorter one,
// whose blocks of revisions it shares. Each check-in's answer carries it
// whole, so it keeps its revision headers as clients read them too, by
// block: a longer history encodes only its new revisions, and copies the
// headers of its last block, not of every revision.
class History {
public:
    // The wire form of revision headers, newest first: those of `newer`
    // (given oldest first), then the bytes of `older`.
    using HeaderEncoder = std::function<SharedBytes(std::span<const Revision> newer, const SharedBytes& older)>;

    std::size_t size() const { return size_; }
    // Revision n at n - 1.
    const Revision& operator[](std::size_t index) const { return (*blocks_[index / kBlock])[index % kBlock]; }
    // After the last revision; only the last block, when not full, is
    // copied. A history made with an encoder each time keeps its headers.
    void append(std::span<const Revision> more, const HeaderEncoder& encode = nullptr) {
        const bool encoded = encode && (size_ == 0 || !headers_.empty());
        if (!encoded) headers_.clear();
        while (!more.empty()) {
            std::vector<Revision> block;
            SharedBytes headers;
            if (size_ % kBlock != 0) {
                block = *blocks_.back();
                blocks_.pop_back();
                if (encoded) {
                    headers = std::move(headers_.back());
                    headers_.pop_back();
                }
            }
            block.reserve(kBlock);
            std::size_t taken = std::min(more.size(), kBlock - block.size());
            block.insert(block.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(taken));
            blocks_.push_back(std::make_shared<const std::vector<Revision>>(std::move(block)));
            if (encoded) headers_.push_back(encode(more.first(taken), headers));
            size_ += taken;
            more = more.subspan(taken);
        }
    }
    // The headers of each block of revisions, oldest block first, each
    // newest first; none when the history was not always made with an
    // encoder.
    const std::vector<SharedBytes>& encodedHeaders() const { return headers_; }

    std::vector<std::string> modifiers;  // every creator once, in the order of their first revision

private:
    static constexpr std::size_t kBlock = 64;
    std::vector<std::shared_ptr<const std::vector<Revision>>> blocks_;
    std::vector<SharedBytes> headers_;  // by block, or none
    std::size_t size_ = 0;
};
using SharedHistory = std::shared_ptr<const History>;

// The full archive information.
struct ArchiveInfo {
    ArchiveSummary summary;
    std::string owner;
    std::string moduleDescription;
    std::string commentPrefix;
    std::vector<Label> labels;  // in the order they were first applied
    SharedHistory history;      // up to summary.defaultRevision

    // Newest first, as clients list them.
    auto revisions() const {
        const History& revisions = historyOrNone();
        return std::views::iota(std::size_t{0}, revisions.size()) |
               std::views::transform([&revisions](std::size_t newer) -> const Revision& {
                   return revisions[revisions.size() - 1 - newer];
               });
    }
    const std::vector<std::string>& modifiers() const { return historyOrNone().modifiers; }

private:
    const History& historyOrNone() const {
        static const History none;
        return history ? *history : none;
    }
};

// Which revision a get or lock asks for: a label, or a revision text (1.n or
// kDefaultRevision).
struct RevisionChoice {
    bool byLabel = false;
    std::string text = kDefaultRevision;
};

struct NewArchive {
    std::string shortWorkfileName;
    Bytes content;
    std::string archiveDescription;  // also the description of revision 1.1
    std::int64_t workfileTimestamp = 0;
    std::optional<std::uint32_t> attributeBits;  // the configured defaults when not given
};

struct CheckIn {
    std::string shortWorkfileName;
    std::string fullWorkfileName;  // recorded with the lock when it is kept
    Bytes content;
    std::string checkInComment;
    bool lockFlag = false;                   // keep the lock, on the new revision
    std::optional<std::string> labelString;  // applied to the new revision, moved there if it exists
    std::int64_t workfileTimestamp = 0;
};

struct FetchedRevision {
    ArchiveInfo info;
    int revision = 0;
    MessagePart content;
};

// A committed change to an archive, in commit order.
struct ArchiveChange {
    enum class Kind { Created, CheckedIn, Locked, Unlocked, ObsoleteChanged, Renamed };
    Kind kind;
    DirectoryKey directory;
    std::string oldShortWorkfileName;  // Renamed only
    ArchiveSummary summary;
};

// Commits are numbered from 1 in the order they are made, by the process
// that made them; 0 stands for what was committed before it began.
using CommitNumber = std::uint64_t;

}  // namespace server
