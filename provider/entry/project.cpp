// Project binding: which server project, view and directory a local folder is.
#include "provider/config/Log.h"
#include "provider/entry/EntryPoint.h"
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderContext.h"

namespace {

constexpr std::size_t projectBound = 260;  // lpProjName, lpAuxProjPath
constexpr std::size_t pathBound = 300;     // lpSubProjPath, lpParentProjPath

std::string text(LPCSTR value) { return value ? value : ""; }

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

SCCRTN SCCAPI SccGetProjPath(void*, HWND, LPSTR, LPSTR lpProjName, LPSTR lpLocalPath, LPSTR lpAuxProjPath,
                             BOOL bAllowChangePath, LPBOOL) {
    return runEntryPoint("SccGetProjPath", [&](ProviderApp& app) {
        app.logMessage(formatText("\tInput local project path: '%s'", text(lpLocalPath).c_str()));
        if (bAllowChangePath) {
            app.logMessage("SccGetProjPath -- bAllowChangePath is TRUE.");
            return SCC_OK;
        }
        std::string projectName, viewName, appendedPath;
        if (app.matchProject(text(lpLocalPath), projectName, viewName, appendedPath)) {
            copyToIdeBuffer(lpProjName, projectName, projectBound);
            copyToIdeBuffer(lpAuxProjPath, appendedPath, projectBound);
            app.logMessage(formatText("\tMatched project: '%s'; appended path: '%s'", projectName.c_str(),
                                      appendedPath.c_str()));
        }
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
