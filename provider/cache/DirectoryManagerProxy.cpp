#include "provider/cache/DirectoryManagerProxy.h"

#include "protocol/Requests.h"

#include "provider/config/TextCase.h"
#include "provider/entry/ProviderApp.h"

#include <algorithm>

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), lowerAscii);
    return text;
}

}  // namespace

std::string lowerCaseRoot(const std::string& shortWorkfileName) {
    return lowerCase(shortWorkfileName.substr(0, shortWorkfileName.rfind('.')));
}

DirectoryManagerProxy::DirectoryManagerProxy(std::string projectName, std::string viewName, std::string appendedPath)
    : projectName(std::move(projectName)), viewName(std::move(viewName)), appendedPath(std::move(appendedPath)) {}

std::string DirectoryManagerProxy::registryKey(const std::string& projectName, const std::string& viewName,
                                               const std::string& appendedPath) {
    std::string path = appendedPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return projectName + "::" + viewName + "::" + path;
}

std::string DirectoryManagerProxy::serverSideName(const std::string& shortWorkfileName) const {
    return lowerCase(projectName + "\\" + appendedPath + "\\" + shortWorkfileName);
}

void DirectoryManagerProxy::lockInit() { initLock.enter(); }

void DirectoryManagerProxy::init() {
    ProviderApp& app = ProviderApp::instance();
    auto request = std::make_unique<ClientRequestRegisterClientListener>();
    request->projectName = projectName;
    request->viewName = viewName;
    request->appendedPath = appendedPath;
    app.sendMessageAndWaitForResponse(std::move(request));
    app.logMessage("\tDirectoryManagerProxy init complete for: " + viewName + ":" + appendedPath);
    initLock.leave();
}

ArchiveRecordPtr DirectoryManagerProxy::lookupArchiveInfo(const std::string& shortWorkfileName) {
    platform::Lock initialised(initLock);
    return findArchiveInfo(shortWorkfileName);
}

ArchiveRecordPtr DirectoryManagerProxy::findArchiveInfo(const std::string& shortWorkfileName) {
    platform::Lock guard(accessLock);
    auto found = archiveInfos.find(lowerCase(shortWorkfileName));
    return found == archiveInfos.end() ? nullptr : found->second;
}

void DirectoryManagerProxy::updateArchiveInfo(ArchiveRecordPtr record) {
    const std::string& name = record->getShortWorkfileName();
    std::string key = lowerCase(name);
    ProviderApp::instance().logMessage("\tDirectoryManagerProxy::updateArchiveInfo for key: '" + key + "'");
    std::string serverName = serverSideName(name);
    platform::Lock guard(accessLock);
    rootNameTables[lowerCaseRoot(name)][name] = std::move(serverName);
    archiveInfos[key] = std::move(record);
}

void DirectoryManagerProxy::removeArchiveInfo(const ArchiveRecord& record) {
    const std::string& shortWorkfileName = record.getShortWorkfileName();
    platform::Lock guard(accessLock);
    auto table = rootNameTables.find(lowerCaseRoot(shortWorkfileName));
    if (table != rootNameTables.end()) table->second.erase(shortWorkfileName);
    archiveInfos.erase(lowerCase(shortWorkfileName));
}

const DirectoryManagerProxy::NameTable* DirectoryManagerProxy::lookupRootNameTable(const std::string& root) const {
    auto found = rootNameTables.find(lowerCase(root));
    return found == rootNameTables.end() ? nullptr : &found->second;
}

std::size_t DirectoryManagerProxy::getArchiveCount() {
    platform::Lock guard(accessLock);
    return archiveInfos.size();
}
