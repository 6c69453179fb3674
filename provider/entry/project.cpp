// Project binding: which server project, view and directory a local folder is.
#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/ProjectChooserDialog.h"
#include "provider/entry/EntryPoint.h"
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderContext.h"

namespace {

constexpr std::size_t projectBound = 260;  // lpProjName, lpAuxProjPath
constexpr std::size_t pathBound = 300;     // lpSubProjPath, lpParentProjPath

std::string text(LPCSTR value) { return value ? value : ""; }

// The project chooser for a folder no location covers: the project and view
// the user picks become the folder's location, in the user locations file
// and in memory. False when the user cancels. A location that cannot be
// written is told to the user and thrown again.
bool chooseLocation(ProviderApp& app, const std::string& folder) {
    UserProjectLocationMap& locations = app.getLocationMap();
    ProjectChooserDialog dialog(folder, app.getServerProjects().projectNames(), locations.entries());
    if (dialog.doModal() != DialogResult::ok) return false;
    try {
        locations.addLocation(dialog.getLocationKey(), folder, app.getLog());
    } catch (const TextException& failure) {
        app.logMessage(failure.text());
        DialogFrontEnd::current().showMessage(failure.text());
        throw;
    }
    return true;
}

}  // namespace

SCCRTN SCCAPI SccOpenProject(void* pvContext, HWND, LPSTR, LPSTR lpProjName, LPCSTR lpLocalProjPath,
                             LPSTR lpAuxProjPath, LPCSTR, LPTEXTOUTPROC lpTextOutProc, LONG) {
    return runEntryPoint("SccOpenProject", [&](ProviderApp& app) {
        if (!lpLocalProjPath || !*lpLocalProjPath) return SCC_E_INVALIDFILEPATH;
        if (!pvContext) return SCC_OK;
        static_cast<ProviderContext*>(pvContext)->textOut = lpTextOutProc;
        std::string projectName, viewName, appendedPath;
        if (!app.matchProject(lpLocalProjPath, projectName, viewName, appendedPath)) return SCC_OK;
        app.lookupDirectoryManager(projectName, viewName, "");
        app.lookupDirectoryManager(projectName, viewName, appendedPath);
        if (text(lpProjName) != projectName) copyToIdeBuffer(lpProjName, projectName, projectBound);
        if (text(lpAuxProjPath) != appendedPath) copyToIdeBuffer(lpAuxProjPath, appendedPath, projectBound);
        auto* context = static_cast<ProviderContext*>(pvContext);
        context->projectName = projectName;
        context->viewName = viewName;
        context->appendedPath = appendedPath;
        return SCC_OK;
    });
}

// A folder no location covers is no project: SCC_E_UNKNOWNPROJECT, unless
// the IDE lets the user bind it (bAllowChangePath), which shows the project
// chooser: SCC_OK with the names of the project chosen, or
// SCC_I_OPERATIONCANCELED. A covered folder keeps its location; asked with
// bAllowChangePath, its names are not written.
SCCRTN SCCAPI SccGetProjPath(void*, HWND, LPSTR, LPSTR lpProjName, LPSTR lpLocalPath, LPSTR lpAuxProjPath,
                             BOOL bAllowChangePath, LPBOOL) {
    return runEntryPoint("SccGetProjPath", [&](ProviderApp& app) {
        std::string localPath = text(lpLocalPath);
        app.logMessage(formatText("\tInput local project path: '%s'", localPath.c_str()));
        std::string projectName, viewName, appendedPath;
        bool matched = app.matchProject(localPath, projectName, viewName, appendedPath);
        if (bAllowChangePath) {
            app.logMessage("SccGetProjPath -- bAllowChangePath is TRUE.");
            if (matched) return SCC_OK;
            if (localPath.empty()) return SCC_E_INVALIDFILEPATH;
            if (!chooseLocation(app, localPath)) return SCC_I_OPERATIONCANCELED;
            matched = app.matchProject(localPath, projectName, viewName, appendedPath);
        }
        if (!matched) return SCC_E_UNKNOWNPROJECT;
        copyToIdeBuffer(lpProjName, projectName, projectBound);
        copyToIdeBuffer(lpAuxProjPath, appendedPath, projectBound);
        app.logMessage(formatText("\tMatched project: '%s'; appended path: '%s'", projectName.c_str(),
                                  appendedPath.c_str()));
        return SCC_OK;
    });
}

SCCRTN SCCAPI SccCreateSubProject(void*, HWND, LPSTR, LPCSTR lpParentProjPath, LPCSTR lpSubProjName,
                                  LPSTR lpAuxProjPath, LPSTR lpSubProjPath) {
    return runEntryPoint("SccCreateSubProject", [&](ProviderApp& app) {
        app.logMessage(formatText(
            "\tInput project path: '%s'; Input sub-project name: '%s'; Input parent project appended path: '%s'",
            text(lpParentProjPath).c_str(), text(lpSubProjName).c_str(), text(lpAuxProjPath).c_str()));
        std::string candidate = text(lpParentProjPath) + "\\" + text(lpSubProjName);
        app.logMessage(candidate);
        std::string projectName, viewName, appendedPath;
        if (!app.matchProject(candidate, projectName, viewName, appendedPath)) return SCC_E_UNKNOWNPROJECT;
        copyToIdeBuffer(lpSubProjPath, appendedPath, pathBound);
        app.logMessage(formatText("\tMatched project: '%s'; appended path: '%s'", projectName.c_str(),
                                  appendedPath.c_str()));
        return SCC_OK;
    });
}

SCCRTN SCCAPI SccGetParentProjectPath(void*, HWND, LPSTR, LPCSTR lpProjPath, LPSTR lpAuxProjPath,
                                      LPSTR lpParentProjPath) {
    return runEntryPoint("SccGetParentProjectPath", [&](ProviderApp& app) {
        std::string folder = text(lpProjPath);
        app.logMessage(formatText("\tInput project path: '%s'; Input appended path: '%s'", folder.c_str(),
                                  text(lpAuxProjPath).c_str()));
        auto cut = folder.find_last_of('\\');
        std::string parent = cut == std::string::npos ? std::string() : folder.substr(0, cut);
        app.logMessage(folder);
        std::string projectName, viewName, appendedPath;
        if (!app.matchProject(folder, projectName, viewName, appendedPath)) return SCC_E_UNKNOWNPROJECT;
        if (!appendedPath.empty()) app.matchProject(parent, projectName, viewName, appendedPath);
        copyToIdeBuffer(lpParentProjPath, appendedPath, pathBound);
        return SCC_OK;
    });
}
