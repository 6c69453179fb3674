// The one application object of the provider: it owns every long-lived
// manager and is reached by every entry point through instance().
#pragma once

#include "platform/files.h"
#include "platform/sync.h"
#include "protocol/Requests.h"
#include "provider/cache/DirectoryManagerProxy.h"
#include "provider/cache/DirectoryRegistry.h"
#include "provider/cache/LabelTable.h"
#include "provider/config/Log.h"
#include "provider/config/ServerProjectMap.h"
#include "provider/config/UserProjectLocationMap.h"
#include "provider/connection/PendingRequests.h"
#include "provider/connection/ServerConnection.h"
#include "provider/dialogs/LoginDialog.h"
#include "provider/dialogs/OverWriteWorkfileDialog.h"
#include "provider/entry/CommandOptions.h"
#include "provider/entry/Workfile.h"
#include "provider/entry/msscci.h"
#include "provider/workfile/CheckInContentsMap.h"
#include "provider/workfile/CurrentWorkfileDigestManager.h"
#include "provider/workfile/KeywordExpander.h"
#include "provider/workfile/TemporaryFiles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ProviderApp {
public:
    static constexpr const char* clientVersionLabel = "$Label: 2.1.16 $";
    static constexpr std::uint32_t defaultHeartbeatInterval = 30000;

    // The library's load and unload hooks (DllMain, or the shared object's
    // constructor and destructor). load() fails when InitInstance fails.
    // moduleFileName: where the module lies, when not where the system found
    // it (tests give each case an installation folder of its own).
    static bool load(std::optional<std::string> moduleFileName = std::nullopt);
    static void unload();
    static ProviderApp& instance();
    // The application object, or none when the library's start-up failed.
    static ProviderApp* started();

    bool InitInstance(std::optional<std::string> moduleFileName);
    int ExitInstance();

    void logMessage(std::string_view text) { if (log) log->logMessage(text); }
    Log& getLog() { return *log; }

    // The logged-in user; throws TextException "Unknown user name!" before a login.
    std::string getUserName() const;
    std::string getServerName() const;
    const std::string& getModuleDirectory() const { return moduleDirectory; }

    // The server the next connection goes to (chosen at login).
    void setServer(std::string name, std::string address, int port);
    // How often an idle connection sends its heartbeat: 30 s, or the
    // milliseconds in the environment variable ZARN_HEARTBEAT_INTERVAL (100
    // to 3,600,000) read at start-up. A silent server is left after three.
    void setHeartbeatInterval(std::uint32_t milliseconds) { connection->setHeartbeatInterval(milliseconds); }

    // The link to the server, which opens its connections and opens them
    // again after a break.
    ServerConnection& getConnection() { return *connection; }
    // The exchange of one request with the server (ServerConnection::exchange).
    PendingRequests::Outcome sendMessageAndWaitForResponse(std::unique_ptr<ClientRequestMessage> request,
                                                           std::string* serverReason = nullptr) {
        return connection->exchange(std::move(request), serverReason);
    }

    // The directory caches: lookup creates and fills a missing one (IDE
    // threads only); fetch never creates.
    DirectoryManagerProxy& lookupDirectoryManager(const std::string& projectName, const std::string& viewName,
                                                  const std::string& appendedPath);
    // The caches of the local folders that a project location covers, those
    // missing created and listed together (one round trip for all), so that
    // a call over many folders need not list them one after the other.
    // Before a login, nothing.
    void listFolders(const std::vector<std::string>& folders);
    DirectoryManagerProxy* fetchDirectoryManager(const std::string& projectName, const std::string& viewName,
                                                 const std::string& appendedPath) {
        return directories->fetch(projectName, viewName, appendedPath);
    }

    // The login, once per process: the dialog, the login exchange and the
    // wait for the server's project list. Afterwards getUserName() answers
    // exactly when the user is logged in; a failure was shown to the user
    // with its cause.
    void login();

    // Local paths to server directories through the user's project
    // locations (loaded on first use, after login): true when a location
    // covers the path, and then the three texts are set.
    bool matchProject(const std::string& localPath, std::string& projectName, std::string& viewName,
                      std::string& appendedPath);
    // The user's project locations, loaded on first use (after login).
    UserProjectLocationMap& getLocationMap();
    ProjectAndView extractProjectAndViewName(const std::string& key) {
        return UserProjectLocationMap::extractProjectAndViewName(key, *log);
    }
    // The cache of a file's folder, or of a folder; none when no location covers it.
    DirectoryManagerProxy* directoryManagerForFile(const std::string& fileName);
    DirectoryManagerProxy* directoryManagerForDirectory(const std::string& folder);

    // The IDE's file: its name logged, then its short name; its cache and
    // record looked up (the cache created and listed when missing).
    Workfile resolveWorkfile(const char* fileName);
    // Whether the workfile may be overwritten: it is missing or read-only,
    // or the user says so (the overwrite dialog, which "Don't ask again"
    // answers for the rest of one call).
    bool confirmOverwrite(const Workfile& file);
    // Asks for the archive's full information; the cache's record afterwards.
    ArchiveRecordPtr fetchLogfileInfo(DirectoryManagerProxy& cache, const ArchiveRecord& record);
    // The get or check-out options record the IDE passed back: one this
    // provider handed out, or none for any other pointer.
    RevisionOptions* revisionOptions(void* pvOptions);
    CheckInOptions* checkInOptionsFrom(void* pvOptions);
    // The records SccGetCommandOptions hands the IDE.
    RevisionOptions& getGetOptions() { return *getOptions; }
    RevisionOptions& getCheckOutOptions() { return *checkOutOptions; }
    CheckInOptions& getCheckInOptions() { return *checkInOptions; }
    // The advanced options of a get, check-out or check-in: the options
    // dialog opened on the record the IDE holds (*ppvCmdOptions), or on a
    // freshly cleared one when it holds none of this provider's. OK hands the
    // IDE the record's address and gives SCC_OK; Cancel takes the pointer
    // back (null) and gives SCC_I_OPERATIONCANCELED.
    SCCRTN processCommandOptionsForGet(void** ppvCmdOptions);
    SCCRTN processCommandOptionsForCheckOut(void** ppvCmdOptions);
    SCCRTN processCommandOptionsForCheckIn(void** ppvCmdOptions);
    OverWriteWorkfileDialog& getOverwriteDialog() { return *overwriteDialog; }
    // The status bits (SCC_STATUS_*) of a file from its cached archive
    // record, none when it has no archive, and from its workfile on disk.
    // No server request; a failure gives 0.
    std::int32_t getFileStatus(const ArchiveRecord* info, const std::string& fileName);
    // The same for a file with a record, whose workfile the file system has
    // just been asked about, without a log line, so that several threads may
    // check files at once: why the workfile could not be compared goes to
    // `unreadable` (untouched when it could), for logUncompared.
    std::int32_t checkFileStatus(const ArchiveRecord& info, const std::string& fileName,
                                 const std::optional<platform::files::Status>& workfile, std::string& unreadable);
    void logUncompared(const char* fileName, const std::string& unreadable);
    // Copies the tip revision of a controlled file into the caller's buffer
    // of tipRevisionBufferSize bytes, which keeps its text otherwise. Returns 0.
    static constexpr std::size_t tipRevisionBufferSize = 300;
    int getTipRevisionInfo(const std::string& fileName, char* buffer);

    ServerProjectMap& getServerProjects() { return *serverProjects; }
    LabelTable& getLabelTable() { return *labelTable; }
    const KeywordExpander& getKeywordExpander() const { return *keywordExpander; }
    CurrentWorkfileDigestManager& getDigestManager() { return *digestManager; }
    CheckInContentsMap& getCheckInContents() { return *checkInContents; }
    TemporaryFiles& getTemporaryFiles() { return *temporaryFiles; }

private:
    ProviderApp() = default;
    // Registers new caches with the server and waits for their listings.
    void list(const std::vector<DirectoryManagerProxy*>& created);

    std::string moduleDirectory;
    platform::CriticalSection loginLock;  // one login at a time
    std::unique_ptr<Log> log;  // holds the log lock, the log paths and loggingEnabled
    std::unique_ptr<ServerProjectMap> serverProjects;
    platform::CriticalSection locationLock;  // created on the first match, by whichever thread comes first
    std::unique_ptr<UserProjectLocationMap> locationMap;
    std::unique_ptr<KeywordProperties> keywordProperties;
    std::unique_ptr<KeywordExpander> keywordExpander;
    std::unique_ptr<CheckInContentsMap> checkInContents;
    std::unique_ptr<CurrentWorkfileDigestManager> digestManager;
    std::unique_ptr<LabelTable> labelTable;
    std::unique_ptr<TemporaryFiles> temporaryFiles;
    std::unique_ptr<DirectoryRegistry> directories;
    std::unique_ptr<ServerConnection> connection;
    std::unique_ptr<OverWriteWorkfileDialog> overwriteDialog;
    std::unique_ptr<RevisionOptions> getOptions;
    std::unique_ptr<RevisionOptions> checkOutOptions;
    std::unique_ptr<CheckInOptions> checkInOptions;
};
