// The login, and the path matching that rests on the user's project locations.
#include "provider/config/Log.h"
#include "provider/config/ServerDefinitions.h"
#include "provider/config/UserFiles.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderApp.h"

#include <cctype>

namespace {
// A reason as a sentence of a message: capitalised, with its full stop.
std::string sentence(std::string reason) {
    // back() and reason[0] below need at least one character.
    if (reason.empty()) return reason;
    reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
    if (reason.back() != '.') reason += '.';
    return reason;
}
}  // namespace

void ProviderApp::login() {
    // Held while the dialog is open, so a second thread waits here and then finds the user logged
    // in by the check below, instead of opening another dialog.
    platform::Lock oneAtATime(loginLock);
    if (!connection->loggedInUser().empty()) return;
    ServerDefinitions definitions(moduleDirectory, *log);
    LoginDialog dialog{definitions};
    // Cancelling shows no message; the user simply stays logged out.
    if (dialog.doModal() != DialogResult::ok) return;
    ServerAddress server{dialog.getServerName(), dialog.getServerAddress(), dialog.getServerPort()};
    // Fetched before the attempt because two failures name this file: a server without an address,
    // and one that cannot be reached.
    const std::string definitionFile = definitions.definitionFileName(server.name);
    std::string failure;
    if (server.address.empty()) {
        failure = formatText("There is no server definition %s.", definitionFile.c_str());
    } else {
        std::string cause;
        auto result = connection->logIn(server, dialog.getUserName(), dialog.getPasswordDigest(), cause);
        // The remaining results fall through to the message box with the cause that logIn filled
        // in.
        if (result == ServerConnection::LoginResult::loggedIn) return;
        failure = sentence(cause);
        // A server that cannot be reached: the file that named it is where to look.
        if (result == ServerConnection::LoginResult::unreachable)
            failure += formatText(" The server is defined in %s.", definitionFile.c_str());
    }
    DialogFrontEnd::current().showMessage(formatText("Login failed. %s", failure.c_str()));
}

UserProjectLocationMap& ProviderApp::getLocationMap() {
    // Read before the lock and on every call, so that without a login the exception leaves before
    // any map is built.
    std::string userName = getUserName();  // before a login: "Unknown user name!"
    platform::Lock guard(locationLock);
    // Built once, under the lock, from the user and server names of that moment; later calls
    // return the same map.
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
    // The three names are passed on only after a match, since they are set only then. Null tells
    // the caller that no location covers the folder.
    if (!matchProject(folder, projectName, viewName, appendedPath)) return nullptr;
    // A covered folder without a cache gets one here and is listed by the server before this
    // returns, so the call can wait on the network or throw.
    return &lookupDirectoryManager(projectName, viewName, appendedPath);
}

DirectoryManagerProxy* ProviderApp::directoryManagerForFile(const std::string& fileName) {
    // Only the folder takes part in the match: for C:\work\a.txt that is C:\work. A name without a
    // backslash gives an empty folder.
    return directoryManagerForDirectory(std::string(folderOfFile(fileName)));
}
