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

bool isLockedBy(const SkinnyLogfileInfo& summary, const std::string& userName) {
    if (userName.empty()) return false;
    if (summary.lockedRevisions.get().count(userName) != 0) return true;
    const std::string& lockers = summary.lockedByString.get();
    for (std::size_t start = 0; start < lockers.size();) {
        std::size_t end = lockers.find_first_of(" ,;\t", start);
        if (end == std::string::npos) end = lockers.size();
        if (lockers.compare(start, end - start, userName) == 0 && end - start == userName.size()) return true;
        start = end + 1;
    }
    return false;
}
