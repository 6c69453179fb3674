#pragma once

#include "provider/entry/ProviderApp.h"
#include "provider/entry/msscci.h"

// The answer of an entry point whose operation this build does not offer yet.
inline SCCRTN notYetSupported(const char* entryPoint) {
    ProviderApp::instance().logMessage(entryPoint);
    return SCC_E_OPNOTSUPPORTED;
}
