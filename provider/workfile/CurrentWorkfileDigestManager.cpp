/*
 * Answers whether a workfile has changed by comparing SHA-1 digests, and hashes a file only when
 * no remembered digest fits its present time, size and keyword mode. Digests live in shards with a
 * lock each, while the manager's own lock guards loading, file names and the origins, that is,
 * what this client last wrote into each workfile. Whichever query or record comes first loads both
 * saved files, and writeStore, also run by the destructor, puts them back. The standing of a
 * workfile combines the two: its digest is held against the tip first, then against its origin.
 */
#include "provider/workfile/CurrentWorkfileDigestManager.h"

#include "platform/files.h"
#include "platform/text.h"
#include "provider/TextException.h"
#include "provider/config/FileGeneration.h"
#include "provider/config/UserFiles.h"
#include "provider/workfile/WorkfileDirectory.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <ctime>

namespace {

// Files without keywords are hashed as they are read, so that a large one
// never has to fit into the address space at once.
constexpr std::size_t readBlock = 1 << 20;

[[noreturn]] void readError(const std::string& workfileName) {
    throw TextException(
        formatText("File read error in CurrentWorkfileDigestManager::computeAndStoreDigest for file: '%s'",
                   workfileName.c_str()));
}

// Expects a size above zero, as its caller has checked. A file that has become shorter than that
// size since it was asked for gives a short read, which is reported as a read error.
Sha1Digest hashFile(const std::string& workfileName, std::int64_t size, KeywordMode mode,
                    const KeywordExpander& expander) {
    platform::files::InputFile file(workfileName);
    if (!file.isOpen()) readError(workfileName);
    if (mode != KeywordMode::None) {
        // Contracting keywords needs the whole content at once, so this path is not read in
        // blocks. The digest is that of the contracted bytes, which makes it comparable with what
        // the archive stores.
        std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
        if (file.read(content.data(), content.size()) != content.size()) readError(workfileName);
        std::string discarded;
        return sha1Digest(expander.contractKeywords(content, discarded, mode == KeywordMode::Binary));
    }
    CryptoPP::SHA1 sha;
    // A small file gets a buffer of just its size. One of 2.5 MiB is read as 1 MiB, 1 MiB and 512
    // KiB through the same buffer.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::int64_t>(size, readBlock)));
    for (std::int64_t remaining = size; remaining > 0;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, readBlock));
        if (file.read(block.data(), want) != want) readError(workfileName);
        sha.Update(block.data(), want);
        remaining -= static_cast<std::int64_t>(want);
    }
    Sha1Digest digest;
    sha.Final(digest.data());
    return digest;
}

}  // namespace

Sha1Digest sha1Digest(std::span<const std::uint8_t> bytes) {
    Sha1Digest digest;
    CryptoPP::SHA1().CalculateDigest(digest.data(), bytes.data(), bytes.size());
    return digest;
}

bool sameContent(const std::optional<Sha1Digest>& workfileDigest, std::span<const std::uint8_t> archiveDigest) {
    Sha1Digest digest = workfileDigest ? *workfileDigest : sha1Digest({});
    // Given both ends of each range, std::equal finds unequal lengths different and never reads
    // past the shorter one.
    return std::equal(digest.begin(), digest.end(), archiveDigest.begin(), archiveDigest.end());
}

std::vector<std::uint8_t> digestBytes(const std::optional<Sha1Digest>& workfileDigest) {
    Sha1Digest digest = workfileDigest ? *workfileDigest : sha1Digest({});
    return {digest.begin(), digest.end()};
}

CurrentWorkfileDigestManager::CurrentWorkfileDigestManager(std::string moduleDirectory,
                                                           std::function<std::string()> userName,
                                                           const KeywordExpander& expander, Log& log)
    : moduleDirectory(std::move(moduleDirectory)), userName(std::move(userName)), expander(expander), log(log) {}

CurrentWorkfileDigestManager::~CurrentWorkfileDigestManager() {
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    try {
        writeStore();
    } catch (const TextException&) {
        // writeStore has logged it; the shutdown goes on.
    } catch (const std::exception& failure) {
        log.logMessage(failure.what());
    }
}

std::optional<Sha1Digest> CurrentWorkfileDigestManager::getDigest(const std::string& workfileName, KeywordMode mode) {
    return getDigest(workfileName, mode, platform::files::status(workfileName));
}

std::optional<Sha1Digest> CurrentWorkfileDigestManager::getDigest(
    const std::string& workfileName, KeywordMode mode, const std::optional<platform::files::Status>& current) {
    // Read without the lock to keep the usual query cheap. Threads that get here together are
    // sorted out by loadStoreLocked, which tests the flag again under the lock.
    if (!loaded) loadStore();
    {
        Shard& shard = shardOf(workfileName);
        platform::SharedLock guard(shard.lock);
        auto found = shard.entries.find(workfileName);
        if (found != shard.entries.end()) {
            const Entry& known = found->second;
            // The time has to be equal, not just no newer, so putting an older copy of the file in
            // place also leads to a new hash. Without a status nothing can be validated, and the
            // computation below asks the file system itself.
            if (!known.sameSecond && known.mode == mode && current && current->modified == known.modificationTime &&
                current->size == known.size)
                return known.digest;
        }
    }
    return computeAndStoreDigest(workfileName, mode);
}

std::optional<Sha1Digest> CurrentWorkfileDigestManager::computeAndStoreDigest(const std::string& workfileName,
                                                                              KeywordMode mode) {
    {
        // Loading comes before recording because it clears the shards and would drop a digest
        // stored earlier. The lock is released again before the hashing, so a large file does not
        // hold up the other users of the lock.
        platform::ExclusiveLock guard(lock);
        loadStoreLocked();
    }
    // The clock is read before the file: a change after this second gives
    // the file a later modification time than the one recorded.
    auto now = static_cast<std::int64_t>(std::time(nullptr));
    auto status = platform::files::status(workfileName);
    // Nothing is stored for a missing or empty file. Callers get no digest, which sameContent
    // treats as that of empty content.
    if (!status || status->size < 1) return std::nullopt;
    Sha1Digest digest = hashFile(workfileName, status->size, mode, expander);
    storeDigest(workfileName, *status, mode, digest, now);
    return digest;
}

// The writing has ended when the clock is read: a change after this second
// gives the file a later modification time than the one recorded.
void CurrentWorkfileDigestManager::storeWrittenDigest(const std::string& workfileName, const Sha1Digest& digest) {
    {
        platform::ExclusiveLock guard(lock);
        loadStoreLocked();
    }
    auto now = static_cast<std::int64_t>(std::time(nullptr));
    auto status = platform::files::status(workfileName);
    // An empty workfile has no digest.
    if (status && status->size > 0) storeDigest(workfileName, *status, KeywordMode::None, digest, now);
}

void CurrentWorkfileDigestManager::storeDigest(const std::string& workfileName, const platform::files::Status& status,
                                               KeywordMode mode, const Sha1Digest& digest, std::int64_t now) {
    // With the clock read at 1000, a file modified at 999 gets a digest that later queries may
    // use. One modified at 1000, or at 1005 by a clock running ahead, is marked and hashed again
    // at the next query.
    Entry entry{workfileName, status.modified, status.size, mode, digest, status.modified >= now};
    Shard& shard = shardOf(workfileName);
    platform::ExclusiveLock guard(shard.lock);
    shard.entries.insert_or_assign(workfileName, std::move(entry));
}

CurrentWorkfileDigestManager::Shard& CurrentWorkfileDigestManager::shardOf(const std::string& workfileName) {
    // The hash has to ignore letter case as the maps do. Otherwise "A.TXT" and "a.txt" could fall
    // into different shards and one file would have two entries.
    return store[platform::text::HashIgnoringCase()(workfileName) % store.size()];
}

void CurrentWorkfileDigestManager::noteWritten(const std::string& workfileName, std::string revision,
                                               std::span<const std::uint8_t> content) {
    platform::ExclusiveLock guard(lock);
    loadStoreLocked();
    origins.insert_or_assign(workfileName,
                             WorkfileOriginEntry{workfileName, std::move(revision), {content.begin(), content.end()}});
}

std::optional<CurrentWorkfileDigestManager::Origin> CurrentWorkfileDigestManager::origin(
    const std::string& workfileName) {
    platform::ExclusiveLock guard(lock);
    loadStoreLocked();
    auto found = origins.find(workfileName);
    if (found == origins.end()) return std::nullopt;
    // Handed out as a copy, so the caller can use it after the lock is released.
    return Origin{found->second.revision, found->second.digest};
}

std::optional<std::string> CurrentWorkfileDigestManager::unchangedRevision(const std::string& workfileName,
                                                                         const std::optional<Sha1Digest>& current) {
    auto written = origin(workfileName);
    // No recorded origin counts as changed: the caller then cannot assume that the content is
    // replaceable.
    if (!written || !sameContent(current, written->digest)) return std::nullopt;
    return written->revision;
}

CurrentWorkfileDigestManager::Standing CurrentWorkfileDigestManager::standing(
    const std::string& workfileName, KeywordMode mode, std::span<const std::uint8_t> tipDigest,
    const std::optional<platform::files::Status>& status) {
    auto digest = getDigest(workfileName, mode, status);
    // The tip is compared first, so a workfile with the tip's content is current whatever its
    // origin says. If this client wrote 1.3 and the tip is 1.4, a workfile still holding 1.3 is
    // outOfDate, and one matching neither is edited.
    if (sameContent(digest, tipDigest)) return Standing::current;
    return unchangedRevision(workfileName, digest) ? Standing::outOfDate : Standing::edited;
}

void CurrentWorkfileDigestManager::loadStore() {
    platform::ExclusiveLock guard(lock);
    loadStoreLocked();
}

// The caller holds the manager's lock exclusively. Shard locks are taken inside it, and this order
// must be kept everywhere to avoid a deadlock.
void CurrentWorkfileDigestManager::loadStoreLocked() {
    if (loaded) return;
    // Comes before any change: when it throws, loaded stays false and the next call tries again.
    std::string user = userName();
    storeFileName = digestStoreFileName(moduleDirectory, user);
    backupFileName = storeFileName + ".old";
    for (Shard& shard : store) {
        platform::ExclusiveLock guard(shard.lock);
        shard.entries.clear();
    }
    if (auto bytes = platform::files::readFile(storeFileName)) {
        DecodedDigestStore decoded = decodeDigestStore(*bytes);
        if (decoded.outcome == DecodedDigestStore::Damaged)
            log.logMessage("Unable to load current workfile digest store at line 79 in "
                           "CurrentWorkfileDigestManager::loadStore()");
        // A damaged store is only logged; the entries that could be decoded are still taken over.
        for (DigestStoreEntry& saved : decoded.entries) {
            // Only a SHA-1 digest can validate anything; any other length is no entry.
            if (saved.digest.size() != Sha1Digest().size()) continue;
            Entry entry{std::move(saved.workfileName), saved.modificationTime, saved.size,
                        saved.expandsKeywords ? KeywordMode::Text : KeywordMode::None, {}, false};
            std::copy(saved.digest.begin(), saved.digest.end(), entry.digest.begin());
            // Copied first, because the name chooses the shard and serves as the key while the
            // entry that holds it is moved away.
            std::string key = entry.workfileName;
            Shard& shard = shardOf(key);
            platform::ExclusiveLock guard(shard.lock);
            shard.entries.insert_or_assign(std::move(key), std::move(entry));
        }
    }
    originsFileName = workfileOriginsFileName(moduleDirectory, user);
    origins.clear();
    if (auto bytes = platform::files::readFile(originsFileName)) {
        for (WorkfileOriginEntry& saved : decodeWorkfileOrigins(*bytes)) {
            std::string key = saved.workfileName;
            origins.insert_or_assign(std::move(key), std::move(saved));
        }
    }
    // Set last, since getDigest goes straight to the shards once it sees the flag and must find
    // them filled.
    loaded = true;
}

// Locks one shard at a time, so digests stored meanwhile in a shard not yet visited are included
// and later ones are not.
std::vector<DigestStoreEntry> CurrentWorkfileDigestManager::savedEntries() {
    std::vector<DigestStoreEntry> entries;
    for (Shard& shard : store) {
        platform::SharedLock guard(shard.lock);
        for (const auto& [key, entry] : shard.entries) {
            if (entry.sameSecond) continue;
            entries.push_back({entry.workfileName, static_cast<std::int32_t>(entry.modificationTime),
                               static_cast<std::int32_t>(entry.size), entry.mode != KeywordMode::None,
                               std::vector<std::uint8_t>(entry.digest.begin(), entry.digest.end())});
        }
    }
    return entries;
}

void CurrentWorkfileDigestManager::writeStore() {
    platform::ExclusiveLock guard(lock);
    // Before a load the file names are empty and the maps hold nothing, so writing would have no
    // target.
    if (!loaded) return;
    log.logMessage("CurrentWorkfileDigestManager::writeStore");

    try {
        createWorkfileDirectory(storeFileName);
    } catch (const TextException& failure) {
        log.logMessage(failure.text());
        throw;
    }
    // The digests go first; an exception here leaves the origins file as it was.
    replaceFile(storeFileName, backupFileName, encodeDigestStore(savedEntries()), log);
    writeOrigins();
}

// The origins have no backup: losing them only brings back the question
// before a check-in or a refresh of an unchanged workfile.
void CurrentWorkfileDigestManager::writeOrigins() {
    std::vector<WorkfileOriginEntry> entries;
    entries.reserve(origins.size());
    for (const auto& [key, entry] : origins) entries.push_back(entry);
    // The new content is written in full to a file of its own before the old one is removed, so a
    // failed write leaves the earlier origins in place.
    auto file = newGeneration(originsFileName, encodeWorkfileOrigins(entries));
    if (!file) return log.logMessage(originsFileName + " cannot be written.");
    platform::files::removeFile(originsFileName);
    if (!platform::files::renameFile(file->path(), originsFileName)) {
        // Without its final name the new file would not be found by the next load, so it is not
        // left behind.
        file->remove();
        log.logMessage(originsFileName + " cannot be renamed.");
    }
}
