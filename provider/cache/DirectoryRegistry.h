// The directory caches of the session, one per project, view and appended
// path, and the order they were first looked up in, which a reconnection
// registers them again in.
#pragma once

#include "platform/sync.h"
#include "provider/cache/DirectoryManagerProxy.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Log;

class DirectoryRegistry {
public:
    explicit DirectoryRegistry(Log& log) : log(log) {}
    DirectoryRegistry(const DirectoryRegistry&) = delete;
    DirectoryRegistry& operator=(const DirectoryRegistry&) = delete;

    // A server directory.
    struct Key {
        std::string projectName;
        std::string viewName;
        std::string appendedPath;
    };
    // What fills new caches: registers them with the server and waits for
    // their listings.
    using Fill = std::function<void(const std::vector<DirectoryManagerProxy*>&)>;
    // IDE threads: the caches, in the order of the keys, those missing
    // created and then filled together by one `fill` while their one init
    // lock is held, so that whoever finds one meanwhile waits for the listing.
    std::vector<DirectoryManagerProxy*> lookupAll(const std::vector<Key>& keys, const Fill& fill);
    // One directory's cache, the same way.
    DirectoryManagerProxy& lookup(const std::string& projectName, const std::string& viewName,
                                  const std::string& appendedPath, const Fill& fill);
    // The receive thread: the cache, never created.
    DirectoryManagerProxy* fetch(const std::string& projectName, const std::string& viewName,
                                 const std::string& appendedPath);
    // What registers every cache again, in the order they were first looked up.
    std::vector<std::unique_ptr<ClientRequestRegisterClientListener>> registerRequests();
    // Drops every cache; nothing may use one afterwards.
    void clear();

private:
    Log& log;
    platform::CriticalSection registryLock;
    std::map<std::string, std::unique_ptr<DirectoryManagerProxy>> caches;
    // Kept apart from the registry: a reconnection reads it while a new
    // cache's initLock is held, and the registry lock comes before any initLock.
    platform::CriticalSection listenLock;
    std::vector<const DirectoryManagerProxy*> listened;
};
