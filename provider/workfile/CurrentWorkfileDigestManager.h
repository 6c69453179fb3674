// The SHA-1 digests of workfiles, so that a status query can tell a modified
// workfile from an unchanged one without hashing it each time. A digest is
// valid while the file keeps its modification time, its size and the way its
// keywords are kept; the digests are saved per user between runs.
#pragma once

#include "platform/files.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "provider/config/Log.h"
#include "provider/workfile/DigestStoreFile.h"
#include "provider/workfile/KeywordExpander.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

using Sha1Digest = std::array<std::uint8_t, 20>;

// The digest of content; of no bytes for an empty span.
Sha1Digest sha1Digest(std::span<const std::uint8_t> bytes);

// Whether a workfile holds the content an archive digest stands for. A
// workfile that has no digest (it is empty) has the digest of empty content,
// so it matches an empty revision only. An archive digest whose length is
// not 20 matches nothing.
bool sameContent(const std::optional<Sha1Digest>& workfileDigest, std::span<const std::uint8_t> archiveDigest);
// The bytes of a workfile's digest as an archive digest is held: those of
// empty content for a workfile without one.
std::vector<std::uint8_t> digestBytes(const std::optional<Sha1Digest>& workfileDigest);

class CurrentWorkfileDigestManager {
public:
    // `userName` names the logged-in user, or throws TextException "Unknown
    // user name!" before the login. The expander contracts the content of
    // files whose keywords are expanded.
    CurrentWorkfileDigestManager(std::string moduleDirectory, std::function<std::string()> userName,
                                 const KeywordExpander& expander, Log& log);
    // Saves the store; a failure is logged, never thrown.
    ~CurrentWorkfileDigestManager();
    CurrentWorkfileDigestManager(const CurrentWorkfileDigestManager&) = delete;
    CurrentWorkfileDigestManager& operator=(const CurrentWorkfileDigestManager&) = delete;

    // The digest of the workfile's current content (keywords contracted
    // unless `mode` is None); nothing when the file is missing or empty.
    // Throws TextException when the store cannot be loaded for want of a user
    // name, or when the file cannot be read.
    std::optional<Sha1Digest> getDigest(const std::string& workfileName, KeywordMode mode);
    // The same for a caller that has just asked the file system about the
    // workfile (a status query), which is not asked again to validate a
    // stored digest.
    std::optional<Sha1Digest> getDigest(const std::string& workfileName, KeywordMode mode,
                                        const std::optional<platform::files::Status>& current);
    // Hashes the file now and records the digest.
    std::optional<Sha1Digest> computeAndStoreDigest(const std::string& workfileName, KeywordMode mode);
    // Records the digest of what was just written into a workfile whose
    // keywords are not expanded, hashed while it was written: the file is not
    // read again for it.
    void storeWrittenDigest(const std::string& workfileName, const Sha1Digest& digest);

    // What this client last wrote into a workfile: the revision, and the
    // digest of the content as the archive stores it (keywords contracted).
    struct Origin {
        std::string revision;
        std::vector<std::uint8_t> digest;
    };
    // Recorded for every revision written into a workfile (a get, a
    // check-out, a check-in's answer), kept between runs.
    void noteWritten(const std::string& workfileName, std::string revision, std::span<const std::uint8_t> content);
    std::optional<Origin> origin(const std::string& workfileName);
    // The revision this client wrote into the workfile, when the workfile
    // still holds it unchanged (its current digest given): nothing in it
    // would be lost by writing another revision over it.
    std::optional<std::string> unchangedRevision(const std::string& workfileName,
                                                 const std::optional<Sha1Digest>& current);
    // How the workfile stands to its archive's tip, whose digest is given:
    // the file system's status of it as for getDigest.
    enum class Standing {
        current,    // it holds the tip
        outOfDate,  // it holds an older revision this client wrote, unchanged since
        edited,
    };
    Standing standing(const std::string& workfileName, KeywordMode mode, std::span<const std::uint8_t> tipDigest,
                      const std::optional<platform::files::Status>& status);

    // Reads the store file of the logged-in user, once.
    void loadStore();
    // Replaces the store file by the digests now known, its previous
    // generation kept as the backup; does nothing when the store was never
    // loaded. Throws TextException when the backup cannot be made.
    void writeStore();

private:
    struct Entry {
        std::string workfileName;
        std::int64_t modificationTime;
        std::int64_t size;
        // The store file keeps only whether keywords were contracted: an
        // entry read from it counts as text mode, so a binary file with
        // keywords is hashed once more in each run.
        KeywordMode mode;
        Sha1Digest digest;
        // The file was modified in the second it was hashed in (or later, by
        // its clock): it may change again within that second keeping its
        // time and size, so the digest validates no later query and is not
        // saved.
        bool sameSecond;
    };

    void loadStoreLocked();
    // The digest of the file as it is now, `now` read before the file was.
    void storeDigest(const std::string& workfileName, const platform::files::Status& status, KeywordMode mode,
                     const Sha1Digest& digest, std::int64_t now);
    std::vector<DigestStoreEntry> savedEntries();
    void writeOrigins();

    std::string moduleDirectory;
    std::function<std::string()> userName;
    const KeywordExpander& expander;
    Log& log;

    // By the workfile name in any letter case.
    template <class Value>
    using ByName = std::unordered_map<std::string, Value, platform::text::HashIgnoringCase,
                                      platform::text::EqualIgnoringCase>;
    // A part of the digests with its own lock: the threads of a status query
    // look digests up at once, and under one lock they would all take turns
    // at its counter of readers.
    struct Shard {
        platform::ReadWriteLock lock;
        ByName<Entry> entries;
    };
    Shard& shardOf(const std::string& workfileName);

    // The loading, the file names and the origins; comes before a shard's lock.
    platform::ReadWriteLock lock;
    std::atomic<bool> loaded{false};  // written under the lock
    std::string storeFileName;
    std::string backupFileName;
    std::array<Shard, 16> store;
    std::string originsFileName;
    ByName<WorkfileOriginEntry> origins;
};
