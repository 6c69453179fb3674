// The client's record of one archive: the summary as the server last sent it
// and what the client adds to it. Records are immutable once stored in a
// cache and shared with their readers, so a notification that replaces one
// never pulls it from under an IDE thread; a change makes a new record.
#pragma once

#include "protocol/ArchiveRecords.h"
#include "provider/cache/ArchiveAttributes.h"

#include <memory>
#include <string>
#include <string_view>

class ArchiveRecord {
public:
    // copyFrom of a received summary: attributes from its word, no full
    // archive information, no fetched revision.
    explicit ArchiveRecord(SkinnyLogfileInfo summary)
        : summary(std::move(summary)), attributes(static_cast<std::uint32_t>(this->summary.attributeBits.get())) {}

    const SkinnyLogfileInfo& getSummary() const { return summary; }
    std::string_view getShortWorkfileName() const { return summary.shortWorkfileName.get(); }
    const ArchiveAttributes& getAttributes() const { return attributes; }

    // The full archive information, once the client asked for it; or none.
    const std::shared_ptr<const LogfileInfo>& getLogfileInfo() const { return logfileInfo; }
    ArchiveRecord withLogfileInfo(LogfileInfo info) const;

    // The revision this client last wrote to the workfile from this record.
    const std::string& getFetchedRevision() const { return fetchedRevision; }
    ArchiveRecord withFetchedRevision(std::string revision) const;

private:
    SkinnyLogfileInfo summary;
    ArchiveAttributes attributes;
    std::shared_ptr<const LogfileInfo> logfileInfo;
    std::string fetchedRevision;
};

using ArchiveRecordPtr = std::shared_ptr<const ArchiveRecord>;

// The position of the first revision whose revision string equals `revision`
// byte for byte, or -1.
int findRevision(const LogfileInfo& info, const std::string& revision);

// Whether `user` holds a lock on the archive: a key of the summary's locked
// revisions, or a whole word of its lockers text. A locker whose name merely
// contains the user's (joe, for jo) is another user.
bool isLockedBy(const SkinnyLogfileInfo& summary, const std::string& user);

// Whether a short workfile name from the server may name a file in a local
// folder: not empty, no folder separator or drive and stream mark ':', no
// control character, and not ending in a dot or blank, which Windows drops
// (so "." and ".." and names that fold onto them are refused).
bool isPlainShortName(std::string_view name);
