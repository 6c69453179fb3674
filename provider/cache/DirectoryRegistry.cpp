#include "provider/cache/DirectoryRegistry.h"

#include "provider/config/Log.h"

#include <optional>

DirectoryManagerProxy& DirectoryRegistry::lookup(const std::string& projectName, const std::string& viewName,
                                                 const std::string& appendedPath,
                                                 const std::function<void(DirectoryManagerProxy&)>& fill) {
    log.logFormatted("lookupDirectoryManager for: '%s::%s::%s'", projectName.c_str(), viewName.c_str(),
                     appendedPath.c_str());
    DirectoryManagerProxy* created = nullptr;
    std::optional<platform::Lock> filling;  // released however the filling ends
    {
        platform::Lock guard(registryLock);
        auto& slot = caches[DirectoryManagerProxy::registryKey(projectName, viewName, appendedPath)];
        if (slot) return *slot;
        slot = std::make_unique<DirectoryManagerProxy>(projectName, viewName, appendedPath, log);
        created = slot.get();
        // Published before it is filled: whoever finds it now waits for the listing.
        filling.emplace(created->getInitLock());
        platform::Lock listening(listenLock);
        listened.push_back(created);
    }
    fill(*created);
    log.logMessage("\tDirectoryManagerProxy init complete for: " + viewName + ":" + appendedPath);
    return *created;
}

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

void DirectoryRegistry::clear() {
    {
        platform::Lock guard(listenLock);
        listened.clear();
    }
    platform::Lock guard(registryLock);
    caches.clear();
}
