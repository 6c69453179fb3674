// What get, check-out and the others share: the IDE's file resolved to its
// archive, the overwrite question, the full archive information.
#include "platform/files.h"
#include "provider/config/Log.h"
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderApp.h"
#include "provider/entry/VisualCompareLauncher.h"

// A null name becomes an empty one. The record is looked up only through a cache, so a file with a
// record has a cache too, and callers that checked the record may dereference the cache.
Workfile ProviderApp::resolveWorkfile(const char* fileName) {
    Workfile file;
    file.name = fileName ? fileName : "";
    file.shortName = shortFileName(file.name);
    logMessage(file.name);
    logMessage(file.shortName);
    file.cache = directoryManagerForFile(file.name);
    if (file.cache) file.record = file.cache->lookupArchiveInfo(file.shortName);
    return file;
}

bool ProviderApp::confirmOverwrite(const Workfile& file) {
    // Only an existing, writable file leads to the question, since it may hold edits.
    auto readOnly = platform::files::isReadOnly(file.name);
    if (!readOnly || *readOnly) return true;  // missing, or read-only
    return overwriteDialog->confirm(file.name, file.record, visualCompareFor(*this, file.cache));
}

// The outcome of the exchange is not looked at: after a failure this returns whatever the cache
// holds, so callers must still check getLogfileInfo.
ArchiveRecordPtr ProviderApp::fetchLogfileInfo(DirectoryManagerProxy& cache, const ArchiveRecord& record) {
    auto request = std::make_unique<ClientRequestGetLogfileInfo>();
    request->projectName = cache.getProjectName();
    request->viewName = cache.getViewName();
    request->appendedPath = cache.getAppendedPath();
    request->shortWorkfileName = record.getShortWorkfileName();
    sendMessageAndWaitForResponse(std::move(request));
    return cache.lookupArchiveInfo(record.getShortWorkfileName());
}

// The IDE's pointer is only compared with the option objects owned here, never dereferenced; an
// unknown one gives null.
RevisionOptions* ProviderApp::revisionOptions(void* pvOptions) {
    if (pvOptions == getOptions.get()) return getOptions.get();
    if (pvOptions == checkOutOptions.get()) return checkOutOptions.get();
    return nullptr;
}

CheckInOptions* ProviderApp::checkInOptionsFrom(void* pvOptions) {
    return pvOptions == checkInOptions.get() ? checkInOptions.get() : nullptr;
}
