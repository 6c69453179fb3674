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
    if (!loggedInUser.empty()) return;
    LoginDialog dialog{ServerDefinitions(moduleDirectory)};
    if (dialog.doModal() != DialogResult::ok) return;
    setServer(dialog.getServerName(), dialog.getServerAddress(), dialog.getServerPort());
    loginFailureReason.clear();
    loggedIn = false;
    // A connection left by an earlier, failed login may lead to another
    // server than the one chosen now.
    closeConnection();

    passwordDigest = dialog.getPasswordDigest();
    sendMessageAndWaitForResponse(loginRequest(dialog.getUserName()));

    if (loggedIn) {
        // The project list follows the login answer on the same connection;
        // a connection that breaks first ends the wait.
        while (!projectListArrived->waitFor(projectListPoll)) {
            auto open = connection;
            if (!open || !open->isConnected()) {
                loggedIn = false;
                break;
            }
        }
    }
    if (loggedIn) {
        loggedInUser = dialog.getUserName();
    } else {
        wipeSecret(passwordDigest);
        DialogFrontEnd::current().showMessage(formatText("Login failed. %s", loginFailureReason.c_str()));
    }
}

void ProviderApp::resumeSession(ClientSocket& reopened) {
    if (loggedInUser.empty()) return;
    reopened.queueMessage(loginRequest(loggedInUser));
    platform::Lock guard(*registryLock);
    for (const auto& [key, cache] : directoryManagers) reopened.queueMessage(cache->registerRequest());
}

bool ProviderApp::matchProject(const std::string& localPath, std::string& projectName, std::string& viewName,
                               std::string& appendedPath) {
    if (!locationMap)
        locationMap = std::make_unique<UserProjectLocationMap>(userLocationsFileName(moduleDirectory, getUserName()),
                                                               serverName, *serverProjects, *log);
    return locationMap->matchProject(localPath, projectName, viewName, appendedPath, *log);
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
