#include "provider/entry/ProviderApp.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "platform/ui.h"
#include "provider/TextException.h"
#include "provider/resources/resource.h"

#include <cstdlib>
#include <set>

namespace {
ProviderApp* theApp = nullptr;
}

bool ProviderApp::load(std::optional<std::string> moduleFileName) {
    theApp = new ProviderApp;
    if (theApp->InitInstance(std::move(moduleFileName))) return true;
    delete theApp;
    theApp = nullptr;
    return false;
}

void ProviderApp::unload() {
    if (!theApp) return;
    theApp->ExitInstance();
    delete theApp;
    theApp = nullptr;
}

ProviderApp& ProviderApp::instance() { return *theApp; }

ProviderApp* ProviderApp::started() { return theApp; }

bool ProviderApp::InitInstance(std::optional<std::string> moduleFileName) {
    if (!platform::sockets::startup()) {
        platform::ui::messageBox(platform::ui::resourceString(IDS_SOCKETS_FAILED, IDS_SOCKETS_FAILED_TEXT),
                                 "ZARN-Enterprise");
        return false;
    }
    // A module whose file name cannot be read starts with an empty module
    // directory; only a module that cannot find itself at all fails.
    if (!moduleFileName) moduleFileName = platform::environment::moduleFileName("ZARNEnterpriseSCC.dll");
    if (!moduleFileName) {
        platform::sockets::cleanup();
        return false;
    }
    try {
        auto cut = moduleFileName->find_last_of('\\');
        moduleDirectory = cut == std::string::npos ? std::string() : moduleFileName->substr(0, cut + 1);
        log = std::make_unique<Log>(moduleDirectory + "zarnEnterpriseSCCClient.log",
                                    moduleDirectory + "zarnEnableSCCLogging.zarn");
        // Decided before the first settings file is read, whose unreadable
        // lines are logged.
        log->decideEnabled();
        serverProjects = std::make_unique<ServerProjectMap>();
        keywordProperties = std::make_unique<KeywordProperties>(moduleDirectory, *log);
        keywordExpander = std::make_unique<KeywordExpander>(*keywordProperties);
        checkInContents = std::make_unique<CheckInContentsMap>();
        digestManager = std::make_unique<CurrentWorkfileDigestManager>(
            moduleDirectory, [this] { return getUserName(); }, *keywordExpander, *log);
        labelTable = std::make_unique<LabelTable>();
        overwriteDialog = std::make_unique<OverWriteWorkfileDialog>();
        getOptions = std::make_unique<RevisionOptions>();
        checkOutOptions = std::make_unique<RevisionOptions>();
        checkInOptions = std::make_unique<CheckInOptions>();
        temporaryFiles =
            std::make_unique<TemporaryFiles>(moduleDirectory, platform::environment::logonUserName(), *log);
        directories = std::make_unique<DirectoryRegistry>(*log);
        std::uint32_t heartbeatInterval = defaultHeartbeatInterval;
        if (auto interval = platform::environment::variable("ZARN_HEARTBEAT_INTERVAL")) {
            unsigned long milliseconds = std::strtoul(interval->c_str(), nullptr, 10);
            if (milliseconds >= 100 && milliseconds <= 3600000)
                heartbeatInterval = static_cast<std::uint32_t>(milliseconds);
        }
        connection = std::make_unique<ServerConnection>(
            ConnectionParts{*log, *labelTable, *directories, *serverProjects, *keywordExpander, *checkInContents,
                            *digestManager, *temporaryFiles},
            clientVersionLabel, heartbeatInterval);
        return true;
    } catch (...) {
        platform::sockets::cleanup();
        return false;
    }
}

// The connection stops first: its receive thread may be inside a handler that
// uses the caches, the label table or the project list until it has ended.
int ProviderApp::ExitInstance() {
    logMessage("ExitInstance");
    connection.reset();  // stops the reconnection and the connection
    directories.reset();
    temporaryFiles.reset();
    digestManager.reset();  // saves the store
    checkInContents.reset();
    keywordExpander.reset();
    keywordProperties.reset();
    checkInOptions.reset();
    checkOutOptions.reset();
    getOptions.reset();
    overwriteDialog.reset();
    labelTable.reset();
    locationMap.reset();
    serverProjects.reset();
    log.reset();
    platform::sockets::cleanup();
    return 0;
}

std::string ProviderApp::getUserName() const {
    std::string user = connection->loggedInUser();
    if (user.empty()) throw TextException("Unknown user name!");
    return user;
}

std::string ProviderApp::getServerName() const { return connection->getServer().name; }

void ProviderApp::setServer(std::string name, std::string address, int port) {
    connection->setServer({std::move(name), std::move(address), port});
}

DirectoryManagerProxy& ProviderApp::lookupDirectoryManager(const std::string& projectName,
                                                           const std::string& viewName,
                                                           const std::string& appendedPath) {
    return directories->lookup(projectName, viewName, appendedPath, [this](const auto& created) { list(created); });
}

void ProviderApp::listFolders(const std::vector<std::string>& folders) {
    if (connection->loggedInUser().empty()) return;
    std::vector<DirectoryRegistry::Key> keys;
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        DirectoryRegistry::Key key;
        if (!seen.insert(folder).second) continue;
        try {
            if (!matchProject(folder, key.projectName, key.viewName, key.appendedPath)) continue;
        } catch (const TextException&) {
            continue;  // the call's own look-up of the folder fails the same way, and tells
        }
        keys.push_back(std::move(key));
    }
    try {
        directories->lookupAll(keys, [this](const auto& created) { list(created); });
    } catch (const TextException&) {
        // The folder that could not be registered is then found unlisted.
    }
}

void ProviderApp::list(const std::vector<DirectoryManagerProxy*>& created) {
    platform::ui::WaitCursor waiting;
    std::vector<std::unique_ptr<ClientRequestMessage>> requests;
    for (DirectoryManagerProxy* cache : created) requests.push_back(cache->registerRequest());
    // A registration that cannot be sent (a path over the protocol's bound)
    // fails the look-up; the cache stays, unlisted, as after a lost listing.
    for (const auto& answer : connection->exchangeAll(std::move(requests)))
        if (answer.unsendable) throw TextException(*answer.unsendable);
}
