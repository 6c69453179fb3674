/*
 * Looks up directory caches by project, view and path, creating the missing ones in the registry
 * and having the caller's fill list them together. Publishing happens under the registry lock,
 * filling after it is released, so other lookups go on meanwhile. A second list of plain pointers,
 * under its own lock, keeps creation order for registering again.
 */
#include "provider/cache/DirectoryRegistry.h"

#include "provider/config/Log.h"

#include <optional>

// Duplicate keys are harmless: for A, B, A with B cached, the result is A, B, A, while only one A
// is created and filled.
std::vector<DirectoryManagerProxy*> DirectoryRegistry::lookupAll(const std::vector<Key>& keys, const Fill& fill) {
    for (const Key& key : keys)
        log.logFormatted("lookupDirectoryManager for: '%s::%s::%s'", key.projectName.c_str(), key.viewName.c_str(),
                         key.appendedPath.c_str());
    std::vector<DirectoryManagerProxy*> found, created;
    // The new caches' one init lock, held from before they are published
    // until they are filled: whoever finds one meanwhile waits for the listing.
    auto initLock = std::make_shared<platform::CriticalSection>();
    std::optional<platform::Lock> filling;  // released however the filling ends
    {
        platform::Lock guard(registryLock);
        for (const Key& key : keys) {
            auto& slot = caches[DirectoryManagerProxy::registryKey(key.projectName, key.viewName, key.appendedPath)];
            if (!slot) {
                // Taken once, for the first missing key, and before the slot is filled, so no
                // thread can find a new cache whose init lock is still free. Nobody else knows
                // this lock yet, so taking it under the registry lock cannot block.
                if (!filling) filling.emplace(*initLock);
                slot = std::make_unique<DirectoryManagerProxy>(key.projectName, key.viewName, key.appendedPath, log,
                                                               initLock);
                created.push_back(slot.get());
                platform::Lock listening(listenLock);
                listened.push_back(slot.get());
            }
            found.push_back(slot.get());
        }
    }
    if (created.empty()) return found;
    fill(created);
    for (const DirectoryManagerProxy* cache : created)
        log.logMessage("\tDirectoryManagerProxy init complete for: " + cache->getViewName() + ":" +
                       cache->getAppendedPath());
    return found;
}

DirectoryManagerProxy& DirectoryRegistry::lookup(const std::string& projectName, const std::string& viewName,
                                                 const std::string& appendedPath, const Fill& fill) {
    return *lookupAll({{projectName, viewName, appendedPath}}, fill).front();
}

// Uses find, since indexing the map would leave an empty slot behind; null means the directory has
// no cache.
DirectoryManagerProxy* DirectoryRegistry::fetch(const std::string& projectName, const std::string& viewName,
                                                const std::string& appendedPath) {
    log.logMessage("fetchDirectoryManager for: " + appendedPath);
    platform::Lock guard(registryLock);
    auto found = caches.find(DirectoryManagerProxy::registryKey(projectName, viewName, appendedPath));
    return found == caches.end() ? nullptr : found->second.get();
}

std::vector<std::unique_ptr<ClientRequestRegisterClientListener>> DirectoryRegistry::registerRequests() {
    platform::Lock guard(listenLock);
    std::vector<std::unique_ptr<ClientRequestRegisterClientListener>> requests;
    requests.reserve(listened.size());
    for (const DirectoryManagerProxy* cache : listened) requests.push_back(cache->registerRequest());
    return requests;
}

// The list goes first, because its plain pointers would otherwise outlive the caches they point
// to.
void DirectoryRegistry::clear() {
    {
        platform::Lock guard(listenLock);
        listened.clear();
    }
    platform::Lock guard(registryLock);
    caches.clear();
}
