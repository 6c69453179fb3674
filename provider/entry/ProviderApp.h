// The one application object of the provider: it owns every long-lived
// manager and is reached by every entry point through instance().
#pragma once

#include "platform/sync.h"
#include "provider/config/Log.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class ProviderApp {
public:
    static constexpr const char* clientVersionLabel = "$Label: 2.1.16 $";

    // The library's load and unload hooks (DllMain, or the shared object's
    // constructor and destructor). load() fails when InitInstance fails.
    static bool load();
    static void unload();
    static ProviderApp& instance();

    bool InitInstance();
    int ExitInstance();

    void logMessage(std::string_view text) { if (log) log->logMessage(text); }

    // The logged-in user; throws TextException "Unknown user name!" before a login.
    std::string getUserName() const;
    const std::string& getServerName() const { return serverName; }
    const std::string& getModuleDirectory() const { return moduleDirectory; }

    // "<moduleDirectory>ZARNTempFiles\ZARN<n>.tmp", n counting from 1000, its
    // directory created.
    std::string makeTempFileName();

private:
    ProviderApp() = default;

    std::string moduleDirectory;
    std::string loggedInUser;
    std::string serverName;
    bool shuttingDown = false;
    std::unique_ptr<Log> log;  // holds the log lock, the log paths and loggingEnabled
    std::unique_ptr<platform::CriticalSection> registryLock;
    std::atomic<int> tempFileCounter{1000};
};
