#include "provider/entry/ProviderApp.h"

#include "platform/environment.h"
#include "platform/sockets.h"
#include "platform/ui.h"
#include "provider/TextException.h"
#include "provider/resources/resource.h"
#include "provider/workfile/WorkfileDirectory.h"

namespace {
ProviderApp* theApp = nullptr;
}

bool ProviderApp::load() {
    theApp = new ProviderApp;
    if (theApp->InitInstance()) return true;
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

bool ProviderApp::InitInstance() {
    if (!platform::sockets::startup()) {
        platform::ui::messageBox(platform::ui::resourceString(IDS_SOCKETS_FAILED, IDS_SOCKETS_FAILED_TEXT),
                                 "ZARN-Enterprise");
        return false;
    }
    auto moduleFileName = platform::environment::moduleFileName("ZARNEnterpriseSCC.dll");
    if (!moduleFileName) {
        platform::sockets::cleanup();
        return false;
    }
    try {
        auto cut = moduleFileName->find_last_of('\\');
        moduleDirectory = cut == std::string::npos ? std::string() : moduleFileName->substr(0, cut + 1);
        log = std::make_unique<Log>(moduleDirectory + "zarnEnterpriseSCCClient.log",
                                    moduleDirectory + "zarnEnableSCCLogging.zarn");
        registryLock = std::make_unique<platform::CriticalSection>();
        log->decideEnabled();
        return true;
    } catch (...) {
        platform::sockets::cleanup();
        return false;
    }
}

int ProviderApp::ExitInstance() {
    logMessage("ExitInstance");
    shuttingDown = true;
    log.reset();
    registryLock.reset();
    platform::sockets::cleanup();
    return 0;
}

std::string ProviderApp::getUserName() const {
    if (loggedInUser.empty()) throw TextException("Unknown user name!");
    return loggedInUser;
}

std::string ProviderApp::makeTempFileName() {
    std::string name = formatText("%sZARNTempFiles\\ZARN%d.tmp", moduleDirectory.c_str(), tempFileCounter++);
    createWorkfileDirectory(name);
    return name;
}
