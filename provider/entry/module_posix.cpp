// The shared object's load and unload hooks: InitInstance and ExitInstance.
#include "provider/entry/ProviderApp.h"

#include <cstdio>

__attribute__((constructor)) static void loadProvider() {
    if (!ProviderApp::load()) std::fputs("ZARNEnterpriseSCC: the provider could not start\n", stderr);
}

__attribute__((destructor)) static void unloadProvider() { ProviderApp::unload(); }
