#include "provider/cache/ArchiveRecord.h"

ArchiveRecord ArchiveRecord::withLogfileInfo(LogfileInfo info) const {
    ArchiveRecord copy = *this;
    copy.logfileInfo = std::make_shared<const LogfileInfo>(std::move(info));
    return copy;
}

ArchiveRecord ArchiveRecord::withFetchedRevision(std::string revision) const {
    ArchiveRecord copy = *this;
    copy.fetchedRevision = std::move(revision);
    return copy;
}

int findRevision(const LogfileInfo& info, const std::string& revision) {
    const auto& headers = info.revisions.revisionHeaders;
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (headers[i].revisionString() == revision) return static_cast<int>(i);
    return -1;
}
