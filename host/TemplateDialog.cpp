/*
 * Finds the module that holds a given address and runs one of its dialog templates modally. The
 * entry count travels as the dialog's init parameter to the dialog procedure, which passes it on
 * to a child-window enumeration that fills the boxes.
 */
#include "host/TemplateDialog.h"

#ifdef _WIN32

#include <windows.h>

#include <string>

namespace {

BOOL CALLBACK addEntries(HWND control, LPARAM entries) {
    char name[64] = "";
    GetClassNameA(control, name, sizeof name);
    // A control of any other class leaves add at 0, which skips the loop.
    UINT add = lstrcmpiA(name, "ListBox") == 0 ? LB_ADDSTRING : lstrcmpiA(name, "ComboBox") == 0 ? CB_ADDSTRING : 0;
    for (LPARAM i = 1; add && i <= entries; ++i) {
        std::string entry = "entry " + std::to_string(i);
        SendMessageA(control, add, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    return TRUE;
}

INT_PTR CALLBACK closeOnOkOrCancel(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        EnumChildWindows(dialog, addEntries, lParam);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

std::optional<long> showDialogTemplate(const void* addressInModule, int id, int entries) {
    HMODULE module = nullptr;
    // The reference count stays unchanged, so no FreeLibrary is owed.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(addressInModule), &module))
        return std::nullopt;
    INT_PTR closed = DialogBoxParamA(module, MAKEINTRESOURCEA(id), nullptr, closeOnOkOrCancel, entries);
    // 0 and -1 are DialogBoxParamA's failure values; IDOK (1) and IDCANCEL (2) never collide with
    // them.
    if (closed == 0 || closed == -1) return std::nullopt;
    return static_cast<long>(closed);
}

#else

std::optional<long> showDialogTemplate(const void*, int, int) { return std::nullopt; }

#endif
