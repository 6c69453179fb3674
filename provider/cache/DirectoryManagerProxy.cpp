/*
 * Keeps the archive records of one project directory in two tables that change together under
 * accessLock: records by lower-cased workfile name, and server-side names grouped by lower-cased
 * root name. Writers prepare their keys, then take the lock exclusively; readers take it shared
 * and leave with a shared record or a copy, never a reference into a table. Some readers first
 * wait for the initial listing through initLock, and always do so before they take accessLock.
 */
#include "provider/cache/DirectoryManagerProxy.h"

#include "platform/text.h"
#include "provider/config/Log.h"

#include <algorithm>

using platform::text::lowerCase;

// Cuts at the last dot only: "Main.Form.CPP" gives "main.form". Without a dot, rfind returns npos
// and substr keeps the whole name.
std::string lowerCaseRoot(std::string_view shortWorkfileName) {
    return lowerCase(shortWorkfileName.substr(0, shortWorkfileName.rfind('.')));
}

DirectoryManagerProxy::DirectoryManagerProxy(std::string projectName, std::string viewName, std::string appendedPath,
                                             Log& log, std::shared_ptr<platform::CriticalSection> initLock)
    : projectName(std::move(projectName)),
      viewName(std::move(viewName)),
      appendedPath(std::move(appendedPath)),
      log(log),
      initLock(std::move(initLock)) {}

// Backslashes become slashes, so both spellings of a path give one key; letter case is kept,
// unlike in the record keys.
std::string DirectoryManagerProxy::registryKey(const std::string& projectName, const std::string& viewName,
                                               const std::string& appendedPath) {
    std::string path = appendedPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return projectName + "::" + viewName + "::" + path;
}

std::string DirectoryManagerProxy::serverSideName(std::string_view shortWorkfileName) const {
    return lowerCase(projectName + "\\" + appendedPath + "\\" + std::string(shortWorkfileName));
}

std::unique_ptr<ClientRequestRegisterClientListener> DirectoryManagerProxy::registerRequest() const {
    auto request = std::make_unique<ClientRequestRegisterClientListener>();
    request->projectName = projectName;
    request->viewName = viewName;
    request->appendedPath = appendedPath;
    return request;
}

// Waits by acquiring initLock, which blocks while another thread holds it. The first passage sets
// the flag, and later calls return without touching that lock.
void DirectoryManagerProxy::awaitListing() {
    if (listed.load(std::memory_order_acquire)) return;
    platform::Lock initialised(*initLock);
    listed.store(true, std::memory_order_release);
}

ArchiveRecordPtr DirectoryManagerProxy::lookupArchiveInfo(std::string_view shortWorkfileName) {
    awaitListing();
    return findArchiveInfo(shortWorkfileName);
}

// Does not wait for the listing, so a null result may only mean that the record has not arrived
// yet.
ArchiveRecordPtr DirectoryManagerProxy::findArchiveInfo(std::string_view shortWorkfileName) {
    platform::SharedLock guard(accessLock);
    auto found = archiveInfos.find(lowerCase(shortWorkfileName));
    return found == archiveInfos.end() ? nullptr : found->second;
}

// Both callers run this before taking accessLock, so logging does not hold up readers.
std::string DirectoryManagerProxy::keyOf(const ArchiveRecord& record) {
    std::string key = lowerCase(record.getShortWorkfileName());
    log.logMessage("\tDirectoryManagerProxy::updateArchiveInfo for key: '" + key + "'");
    return key;
}

// The caller must hold accessLock exclusively, as both tables change here. The name is copied
// first because the record is moved away in the last step.
void DirectoryManagerProxy::store(ArchiveRecordPtr record, std::string key) {
    std::string name(record->getShortWorkfileName());
    rootNameTables[lowerCaseRoot(name)][name] = serverSideName(name);
    archiveInfos[std::move(key)] = std::move(record);
}

void DirectoryManagerProxy::updateArchiveInfo(ArchiveRecordPtr record) {
    std::string key = keyOf(*record);
    platform::ExclusiveLock guard(accessLock);
    store(std::move(record), std::move(key));
}

// Clearing and refilling happen under one exclusive lock, so readers see the old set or the new
// one, never a half-filled table. Of two records with the same key, the later one stays.
void DirectoryManagerProxy::replaceArchiveInfos(std::vector<ArchiveRecordPtr> records) {
    std::vector<std::string> keys;
    for (const ArchiveRecordPtr& record : records) keys.push_back(keyOf(*record));
    platform::ExclusiveLock guard(accessLock);
    archiveInfos.clear();
    // The root entries stay and only their names go, so a root that has lost its files yields an
    // empty table.
    for (auto& [root, names] : rootNameTables) names.clear();
    for (std::size_t i = 0; i < records.size(); ++i) store(std::move(records[i]), std::move(keys[i]));
}

bool DirectoryManagerProxy::attachLogfileInfo(std::string_view shortWorkfileName, const LogfileInfo& info) {
    platform::ExclusiveLock guard(accessLock);
    auto found = archiveInfos.find(lowerCase(shortWorkfileName));
    if (found == archiveInfos.end()) return false;
    // Puts a new record in place of the old one; a reader still holding the old pointer keeps an
    // unchanged record.
    found->second = std::make_shared<const ArchiveRecord>(found->second->withLogfileInfo(info));
    return true;
}

void DirectoryManagerProxy::removeArchiveInfo(const ArchiveRecord& record) {
    std::string shortWorkfileName(record.getShortWorkfileName());
    platform::ExclusiveLock guard(accessLock);
    auto table = rootNameTables.find(lowerCaseRoot(shortWorkfileName));
    if (table != rootNameTables.end()) table->second.erase(shortWorkfileName);
    archiveInfos.erase(lowerCase(shortWorkfileName));
}

// Takes no lock itself: the caller must hold accessLock for the call and for as long as it uses
// the returned pointer.
const DirectoryManagerProxy::NameTable* DirectoryManagerProxy::lookupRootNameTable(const std::string& root) const {
    auto found = rootNameTables.find(lowerCase(root));
    return found == rootNameTables.end() ? nullptr : &found->second;
}

std::size_t DirectoryManagerProxy::getArchiveCount() {
    awaitListing();
    platform::SharedLock guard(accessLock);
    return archiveInfos.size();
}

// Copies the pointers, not the records, so the caller can walk the list without the lock while the
// tables change.
std::vector<ArchiveRecordPtr> DirectoryManagerProxy::copyArchiveInfos() {
    awaitListing();
    platform::SharedLock guard(accessLock);
    std::vector<ArchiveRecordPtr> records;
    records.reserve(archiveInfos.size());
    for (const auto& [key, record] : archiveInfos) records.push_back(record);
    return records;
}

DirectoryManagerProxy::NameTable DirectoryManagerProxy::copyRootNameTable(const std::string& root) {
    platform::SharedLock guard(accessLock);
    const NameTable* table = lookupRootNameTable(root);
    // The copy is made while the guard is still held; an unknown root gives an empty table.
    return table ? *table : NameTable();
}
