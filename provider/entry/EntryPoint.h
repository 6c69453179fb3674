// The frame every exported function runs its body in: the entry point's name
// is its first log line, and an exception that escapes the body ends the call
// with "Caught unknown exception in <name>" and SCC_E_NONSPECIFICERROR, so
// nothing crosses the C boundary as an exception. A library whose start-up
// failed (the POSIX build stays loaded then) answers SCC_E_NONSPECIFICERROR
// without touching the application object it does not have.
#pragma once

#include "provider/entry/ProviderApp.h"
#include "provider/entry/msscci.h"

#include <string>

// `firstLine`: what the log's first line says instead of the bare name.
template <class Body>
SCCRTN runEntryPoint(const char* name, Body&& body, const std::string& firstLine = {}) {
    ProviderApp* app = ProviderApp::started();
    if (!app) return SCC_E_NONSPECIFICERROR;
    try {
        app->logMessage(firstLine.empty() ? std::string(name) : firstLine);
        return body(*app);
    } catch (...) {
        app->logMessage(std::string("Caught unknown exception in ") + name);
        return SCC_E_NONSPECIFICERROR;
    }
}

// An entry point whose operation this build does not offer yet.
inline SCCRTN notYetSupported(const char* name) {
    return runEntryPoint(name, [](ProviderApp&) { return SCC_E_OPNOTSUPPORTED; });
}
