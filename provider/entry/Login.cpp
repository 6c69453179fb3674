// The login, and the path matching that rests on the user's project locations.
#include "platform/sync.h"
#include "provider/config/Log.h"
#include "provider/config/ServerDefinitions.h"
#include "provider/config/UserFiles.h"
#include "provider/connection/ClientSocket.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/SecretText.h"
#include "provider/entry/ProviderApp.h"

namespace {
// How often a login waiting for the project list looks whether its
// connection still stands.
constexpr std::uint32_t projectListPoll = 200;
}  // namespace

std::unique_ptr<ClientRequestLogin> ProviderApp::loginRequest(const std::string& userName) const {
    auto request = std::make_unique<ClientRequestLogin>();
    request->userName = userName;
    request->passwordDigest = std::vector<std::uint8_t>(passwordDigest.begin(), passwordDigest.end());
    request->serverName = serverName;
    request->clientVersion = clientVersionLabel;
    return request;
}

void ProviderApp::login() {
    platform::Lock oneAtATime(loginLock);
    {
        platform::Lock guard(sessionLock);
        if (!loggedInUser.empty()) return;
    }
    LoginDialog dialog{ServerDefinitions(moduleDirectory, *log)};
    if (dialog.doModal() != DialogResult::ok) return;
    // A connection left by an earlier, failed login may lead to another
    // server than the one chosen now; closed first, so that none of its
    // threads sees the server change under it.
    closeConnection();
    std::unique_ptr<ClientRequestLogin> request;
    {
        platform::Lock guard(sessionLock);
        serverName = dialog.getServerName();
        serverAddress = dialog.getServerAddress();
        serverPort = dialog.getServerPort();
        loginFailureReason.clear();
        passwordDigest = dialog.getPasswordDigest();
        request = loginRequest(dialog.getUserName());
    }
    loggedIn = false;
    sendMessageAndWaitForResponse(std::move(request));

    if (loggedIn) {
        // The project list follows the login answer on the same connection;
        // a connection that breaks first ends the wait.
        while (!projectListArrived->waitFor(projectListPoll)) {
            auto open = currentConnection();
            if (!open || !open->isConnected()) {
                loggedIn = false;
                break;
            }
        }
    }
    std::string failure;
    {
        platform::Lock guard(sessionLock);
        if (loggedIn) {
            loggedInUser = dialog.getUserName();
            return;
        }
        wipeSecret(passwordDigest);
        failure = formatText("Login failed. %s", loginFailureReason.c_str());
    }
    DialogFrontEnd::current().showMessage(failure);
}

void ProviderApp::resumeSession(ClientSocket& reopened) {
    {
        platform::Lock guard(sessionLock);
        if (loggedInUser.empty()) return;
        reopened.queueMessage(loginRequest(loggedInUser));
    }
    platform::Lock guard(listenLock);
    for (const DirectoryManagerProxy* cache : listenedDirectories) reopened.queueMessage(cache->registerRequest());
}

UserProjectLocationMap& ProviderApp::getLocationMap() {
    std::string userName = getUserName();  // before a login: "Unknown user name!"
    platform::Lock guard(locationLock);
    if (!locationMap)
        locationMap = std::make_unique<UserProjectLocationMap>(userLocationsFileName(moduleDirectory, userName),
                                                               getServerName(), *serverProjects, *log);
    return *locationMap;
}

bool ProviderApp::matchProject(const std::string& localPath, std::string& projectName, std::string& viewName,
                               std::string& appendedPath) {
    log->logFormatted("matchProject for: %s", localPath.c_str());
    return getLocationMap().matchProject(localPath, projectName, viewName, appendedPath, *log);
}

DirectoryManagerProxy* ProviderApp::directoryManagerForDirectory(const std::string& folder) {
    std::string projectName, viewName, appendedPath;
    if (!matchProject(folder, projectName, viewName, appendedPath)) return nullptr;
    return &lookupDirectoryManager(projectName, viewName, appendedPath);
}

DirectoryManagerProxy* ProviderApp::directoryManagerForFile(const std::string& fileName) {
    auto cut = fileName.find_last_of('\\');
    return directoryManagerForDirectory(cut == std::string::npos ? std::string() : fileName.substr(0, cut));
}
