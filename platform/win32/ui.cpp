/*
 * Thin wrappers over the Win32 calls for windows, the cursor, message boxes and string resources.
 */
#include "platform/ui.h"

#include <windows.h>

namespace platform::ui {

void* thisModule() {
    HMODULE module = nullptr;
    // An address inside this module finds its handle even when it is a DLL; the reference count
    // stays unchanged, so nobody frees the handle.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&thisModule), &module);
    return module;
}

void* activeWindow() { return GetActiveWindow(); }

void activateWindow(void* window) {
    if (window) SetActiveWindow(static_cast<HWND>(window));
}

WaitCursor::WaitCursor() : previous(SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)))) {}
// Nested cursors must end in reverse order to restore the first one.
WaitCursor::~WaitCursor() { SetCursor(static_cast<HCURSOR>(previous)); }

void messageBox(const std::string& text, const std::string& caption) {
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

std::string resourceString(unsigned id, const char* builtIn) {
    char buffer[1024];
    int length = LoadStringA(static_cast<HMODULE>(thisModule()), id, buffer, sizeof buffer);
    // Text beyond 1023 bytes is cut.
    return length > 0 ? std::string(buffer, length) : std::string(builtIn);
}

}  // namespace platform::ui
