// The frame every exported function runs its body in: the entry point's name
// is its first log line, and an exception that escapes the body ends the call
// with "Caught unknown exception in <name>" and SCC_E_NONSPECIFICERROR, so
// nothing crosses the C boundary as an exception. A library whose start-up
// failed (the POSIX build stays loaded then) answers SCC_E_NONSPECIFICERROR
// without touching the application object it does not have.
#pragma once

#include "provider/entry/IdeOutput.h"
#include "provider/entry/ProviderApp.h"
#include "provider/entry/msscci.h"

#include <string>
#include <string_view>
#include <utility>

// An entry point whose first line says more than its name ("SccQueryInfo
// for 3 files") logs that line in place of the name. The IDE's text output
// hears of an escaped exception too.
template <class Body>
SCCRTN runEntryPoint(const char* name, std::string_view firstLine, const IdeOutput& output, Body&& body) {
    ProviderApp* app = ProviderApp::started();
    if (!app) return SCC_E_NONSPECIFICERROR;
    try {
        app->logMessage(firstLine);
        return body(*app);
    } catch (...) {
        app->logMessage(std::string("Caught unknown exception in ") + name);
        output.error(std::string(name) + " failed: an unexpected error");
        return SCC_E_NONSPECIFICERROR;
    }
}

template <class Body>
SCCRTN runEntryPoint(const char* name, const IdeOutput& output, Body&& body) {
    return runEntryPoint(name, name, output, std::forward<Body>(body));
}

template <class Body>
SCCRTN runEntryPoint(const char* name, std::string_view firstLine, Body&& body) {
    return runEntryPoint(name, firstLine, IdeOutput(), std::forward<Body>(body));
}

template <class Body>
SCCRTN runEntryPoint(const char* name, Body&& body) {
    return runEntryPoint(name, name, IdeOutput(), std::forward<Body>(body));
}

// An entry point whose operation this build does not offer yet.
inline SCCRTN notYetSupported(const char* name) {
    return runEntryPoint(name, [](ProviderApp&) { return SCC_E_OPNOTSUPPORTED; });
}
