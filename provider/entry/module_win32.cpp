// The DLL's entry point: InitInstance on load, ExitInstance on unload.
#include "provider/entry/ProviderApp.h"

#include <windows.h>

// Runs under the loader lock: InitInstance starts no thread, and the unload
// waits for the connection threads only through events they set on their
// way out, never for a thread handle (a thread's exit needs the loader lock).
// When the process ends (reserved != NULL) the other threads are gone already.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        return ProviderApp::load() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        if (reserved == nullptr) ProviderApp::unload();
        return TRUE;
    default:
        return TRUE;
    }
}
