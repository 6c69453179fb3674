// The DLL's entry point: InitInstance on load, ExitInstance on unload.
#include "provider/entry/ProviderApp.h"

#include <windows.h>

#include <iterator>

namespace {

// MinGW's runtime frees a thread's thread-local storage through destructors
// registered per TLS key: when the thread ends, and for the thread that
// unloads the library in the TLS callback that runs before DllMain. It leaves
// the slot pointing at what it freed. The C++ runtime keeps each thread's
// exception state there, so once the IDE's thread had thrown an exception in
// this library (a refused login, a refused request, an answer that did not
// come), the unload that follows on that thread (ExitInstance's catch blocks,
// the stream flush among the static destructors) would read freed memory and
// end the process. Each slot is cleared before its storage is freed, as POSIX
// does for its keys: whatever runs later gets fresh storage.
struct KeyDestructor {
    DWORD key;
    void (*destroy)(void*);
};
SRWLOCK keysLock = SRWLOCK_INIT;
KeyDestructor keys[4];  // the runtime registers one, for its thread-locals
int keyCount = 0;

// The runtime calls it with the ending thread's value of the key.
void clearThenDestroy(void* storage) {
    void (*destroy)(void*) = nullptr;
    AcquireSRWLockShared(&keysLock);
    for (int i = 0; i < keyCount && !destroy; ++i) {
        if (TlsGetValue(keys[i].key) != storage) continue;
        TlsSetValue(keys[i].key, nullptr);
        destroy = keys[i].destroy;
    }
    ReleaseSRWLockShared(&keysLock);
    if (destroy) destroy(storage);
}

}  // namespace

// Linked with --wrap=__mingwthr_key_dtor: the runtime's registration of a
// destructor passes through here.
extern "C" int __real___mingwthr_key_dtor(DWORD key, void (*destroy)(void*));
extern "C" int __wrap___mingwthr_key_dtor(DWORD key, void (*destroy)(void*)) {
    AcquireSRWLockExclusive(&keysLock);
    bool kept = destroy && keyCount < static_cast<int>(std::size(keys));
    if (kept) keys[keyCount++] = {key, destroy};
    ReleaseSRWLockExclusive(&keysLock);
    return __real___mingwthr_key_dtor(key, kept ? &clearThenDestroy : destroy);
}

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
