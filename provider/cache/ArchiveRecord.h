// The client's record of one archive: the summary as the server last sent it
// and what the client adds to it. Records are immutable once stored in a
// cache and shared with their readers, so a notification that replaces one
// never pulls it from under an IDE thread; a change makes a new record.
#pragma once

#include "protocol/ArchiveRecords.h"
#include "provider/cache/ArchiveAttributes.h"

#include <memory>
#include <string>

class ArchiveRecord {
public:
    // copyFrom of a received summary: attributes from its word, no full
    // archive information, no fetched revision.
    explicit ArchiveRecord(SkinnyLogfileInfo summary)
        : summary(std::move(summary)), attributes(static_cast<std::uint32_t>(this->summary.attributeBits.get())) {}

    const SkinnyLogfileInfo& getSummary() const { return summary; }
    const std::string& getShortWorkfileName() const { return summary.shortWorkfileName.get(); }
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

// Whether the user holds a lock on the archive, by whole name: a key of its
// locked revisions, or a word of its lockers text (jo is not joe).
bool isLockedBy(const SkinnyLogfileInfo& summary, const std::string& userName);

// The position of the first revision whose revision string equals `revision`
// byte for byte, or -1.
int findRevision(const LogfileInfo& info, const std::string& revision);
