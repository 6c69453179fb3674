// The registry of directory caches, one per project, view and appended path.
#include "platform/ui.h"
#include "provider/config/Log.h"
#include "provider/entry/ProviderApp.h"

#include <optional>

// Finds the cache for a project, view and path, or creates it, enters it in the listening list and
// fills it with init(). Search and insertion share one hold of the registry lock, so two callers
// cannot both create the same key. init() runs after that lock is released and does not hold up
// lookups of other keys. A second method searches without creating.
DirectoryManagerProxy& ProviderApp::lookupDirectoryManager(const std::string& projectName,
                                                           const std::string& viewName,
                                                           const std::string& appendedPath) {
    log->logFormatted("lookupDirectoryManager for: '%s::%s::%s'", projectName.c_str(), viewName.c_str(),
                      appendedPath.c_str());
    DirectoryManagerProxy* created = nullptr;
    std::optional<platform::Lock> filling;  // released however init() ends
    {
        platform::Lock guard(*registryLock);
        auto& slot = directoryManagers[DirectoryManagerProxy::registryKey(projectName, viewName, appendedPath)];
        if (slot) return *slot;
        slot = std::make_unique<DirectoryManagerProxy>(projectName, viewName, appendedPath);
        created = slot.get();
        // Published before it is filled: whoever finds it now waits for the listing.
        filling.emplace(created->getInitLock());
        platform::Lock listening(listenLock);
        listenedDirectories.push_back(created);
    }
    platform::ui::WaitCursor waiting;
    created->init();
    return *created;
}

// A miss gives null and leaves the registry unchanged, where indexing would insert an empty slot.
// The proxy found may still be in init(); the registry keeps owning it.
DirectoryManagerProxy* ProviderApp::fetchDirectoryManager(const std::string& projectName, const std::string& viewName,
                                                          const std::string& appendedPath) {
    logMessage("fetchDirectoryManager for: " + appendedPath);
    platform::Lock guard(*registryLock);
    auto found = directoryManagers.find(DirectoryManagerProxy::registryKey(projectName, viewName, appendedPath));
    return found == directoryManagers.end() ? nullptr : found->second.get();
}
