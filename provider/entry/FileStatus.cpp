// What the IDE is told about one file: its status bits and its tip revision,
// both read from the directory caches without asking the server.
#include "platform/files.h"
#include "platform/text.h"
#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderApp.h"
#include "provider/entry/msscci.h"

// Works out a file's SCC status bits and copies its tip revision into a caller's buffer.
// getFileStatus needs a record, asks the file system about the workfile once, and hands both to
// checkFileStatus. That method logs nothing itself: it passes back the reason for a failed
// comparison, which logUncompared then writes. Exceptions thrown while the bits are gathered or
// the revision is looked up stop here, so the caller sees a plain result.
std::int32_t ProviderApp::getFileStatus(const ArchiveRecord* info, const std::string& fileName) {
    if (!info) {
        log->logFormatted("\tgetFileStatus called with NULL skinnyLogfileInfo for '%s'", fileName.c_str());
        return SCC_STATUS_NOTCONTROLLED;
    }
    std::string unreadable;
    std::int32_t status = checkFileStatus(*info, fileName, platform::files::status(fileName), unreadable);
    logUncompared(fileName.c_str(), unreadable);
    return status;
}

void ProviderApp::logUncompared(const char* fileName, const std::string& unreadable) {
    if (!unreadable.empty())
        log->logFormatted("\tgetFileStatus cannot compare '%s': '%s'", fileName, unreadable.c_str());
}

// Bits are only ever added to SCC_STATUS_CONTROLLED. An edited workfile whose single lock is the
// user's, taken for this path, ends as CONTROLLED, MODIFIED, OUTBYUSER and CHECKEDOUT together.
std::int32_t ProviderApp::checkFileStatus(const ArchiveRecord& info, const std::string& fileName,
                                          const std::optional<platform::files::Status>& workfile,
                                          std::string& unreadable) {
    try {
        const SkinnyLogfileInfo& summary = info.getSummary();
        std::int32_t locks = summary.lockCount.get();
        std::int32_t status = SCC_STATUS_CONTROLLED;
        if (locks > 1) status |= SCC_STATUS_OUTMULTIPLE;
        if (summary.obsoleteFlag.get()) status |= SCC_STATUS_DELETED;

        // With no workfile, or a directory of that name, there is nothing to compare: neither
        // OUTOFDATE nor MODIFIED is set.
        if (workfile && !workfile->isDirectory) {
            // The inner try keeps the bits found so far and lets the lock checks below still run.
            // Only a TextException is held here; anything else reaches the outer catch.
            try {
                // An older revision this client wrote and nobody changed
                // since is out of date, not modified: nothing to check in.
                switch (digestManager->standing(fileName, keywordMode(info.getAttributes()),
                                                summary.defaultRevisionDigest.get(), workfile)) {
                case CurrentWorkfileDigestManager::Standing::current:
                    break;
                case CurrentWorkfileDigestManager::Standing::outOfDate:
                    status |= SCC_STATUS_OUTOFDATE;
                    break;
                case CurrentWorkfileDigestManager::Standing::edited:
                    status |= SCC_STATUS_MODIFIED;
                    break;
                }
            } catch (const TextException& failure) {
                // A workfile that cannot be read (another program holds it
                // open without sharing) hides only whether it changed.
                unreadable = failure.text();
            }
        }

        if (locks > 0) {
            // getUserName throws before a login, so a locked file then ends in the outer catch,
            // while an unlocked one never needs the name.
            if (isLockedBy(summary, getUserName())) {
                status |= SCC_STATUS_OUTBYUSER;
                // The user's lock may belong to a workfile in another folder; then OUTBYUSER
                // stands without CHECKEDOUT.
                if (platform::text::equalIgnoringCase(summary.lockedWorkfileName.get(), fileName))
                    status |= SCC_STATUS_CHECKEDOUT;
            } else {
                status |= SCC_STATUS_OUTOTHER;
            }
        }
        return status;
    } catch (...) {
        // Bits already gathered are dropped, not returned half complete.
        return SCC_STATUS_NOTCONTROLLED;
    }
}

int ProviderApp::getTipRevisionInfo(const std::string& fileName, char* buffer) {
    logMessage("getTipRevisionInfo");
    try {
        std::string shortName(shortFileName(fileName));
        DirectoryManagerProxy* cache = directoryManagerForFile(fileName);
        logMessage(fileName);
        // Without a cache or a record the buffer is not written, and the return value is 0 all the
        // same.
        if (cache)
            if (ArchiveRecordPtr record = cache->lookupArchiveInfo(shortName))
                copyToIdeBuffer(buffer, record->getSummary().defaultRevisionString.get(), tipRevisionBufferSize);
    } catch (...) {
        log->logFormatted("\tcaught exception in getTipRevisionInfo() for: '%s'\n", fileName.c_str());
    }
    logMessage("getTipRevisionInfo return.");
    return 0;
}
