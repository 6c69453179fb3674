/*
 * Derives changed copies of an immutable archive record and answers questions about revisions,
 * locks and file names from data the server sent. The derived record must be stored by the caller
 * to take effect.
 */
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

namespace {
// What may stand between the names of a lockers text.
bool separatesNames(char c) {
    // The cast keeps bytes above 127 from turning negative where char is signed and so passing as
    // blanks.
    return static_cast<unsigned char>(c) <= ' ' || std::string_view(",;|()[]<>\"'").find(c) != std::string_view::npos;
}
}  // namespace

bool isLockedBy(const SkinnyLogfileInfo& summary, const std::string& user) {
    if (user.empty()) return false;
    if (summary.lockedRevisions.get().count(user)) return true;
    const std::string& lockers = summary.lockedByString.get();
    // Tries each occurrence, since an early one may sit inside a longer name: for jo in "joe, jo"
    // the hit at 0 fails on the 'e', the hit at 5 has a blank before it and the end after it.
    for (std::size_t at = lockers.find(user); at != std::string::npos; at = lockers.find(user, at + 1)) {
        std::size_t end = at + user.size();
        if ((at == 0 || separatesNames(lockers[at - 1])) && (end == lockers.size() || separatesNames(lockers[end])))
            return true;
    }
    return false;
}

bool isPlainShortName(std::string_view name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
    for (char c : name)
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < ' ') return false;
    return true;
}
