/*
 * Drives and inspects dialogs of its own process through window messages. findWindow() waits for a
 * window by its caption, and its handle then serves the control functions, which look a control up
 * by id and answer nothing or false when it is missing. Text and selection changes are sent, so
 * the dialog has dealt with them on return, whereas the notification of a click is posted and
 * handled later. dialogLayout() and captureWindow() record how a dialog looks, as data and as a
 * bitmap file.
 */
#include "platform/automation.h"

#include <windows.h>

#include <cstdio>

namespace platform::automation {

// Share mode 0 makes other attempts to open the file for reading or writing fail while the handle
// is open, which lasts until the process ends. False means the file could not be opened this way,
// for example because it does not exist or is already in use.
bool holdFileExclusively(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;  // deliberately left open
}

namespace {

struct Search {
    const std::string* caption;
    HWND found;
};

// Called by EnumWindows for each top-level window; FALSE ends the enumeration, so the first match
// is kept. The process check keeps another program's window with the same caption from being
// taken.
BOOL CALLBACK matchCaption(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char text[512];
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        GetWindowTextA(window, text, sizeof text) >= 0 && *search->caption == text) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND control(Window window, int id) { return GetDlgItem(static_cast<HWND>(window), id); }

// Whether a control is a combo box or a list box, by its window class.
bool isComboBox(HWND item) {
    char name[64];
    return GetClassNameA(item, name, sizeof name) && lstrcmpiA(name, "ComboBox") == 0;
}

std::string windowText(HWND window) {
    // Starts empty for a window that does not answer; a text longer than 1023 characters is cut.
    char text[1024] = "";
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

Layout layoutOf(HWND window, const RECT& rect) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return Layout{GetDlgCtrlID(window),
                  name,
                  static_cast<std::uint32_t>(GetWindowLongA(window, GWL_STYLE)),
                  static_cast<std::uint32_t>(GetWindowLongA(window, GWL_EXSTYLE)),
                  windowText(window),
                  Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top},
                  std::nullopt};
}

}  // namespace

std::optional<Window> findWindow(const std::string& caption, std::uint32_t milliseconds) {
    // Looks first and sleeps afterwards, so a time of 0 still gives one look. With 120 it looks at
    // 0, 50, 100 and 150 and then gives up.
    for (std::uint32_t waited = 0;; waited += 50) {
        Search search{&caption, nullptr};
        EnumWindows(&matchCaption, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        if (waited >= milliseconds) return std::nullopt;
        Sleep(50);
    }
}

std::optional<std::string> controlText(Window window, int id) {
    HWND item = control(window, id);
    if (!item) return std::nullopt;
    return windowText(item);
}

bool setControlText(Window window, int id, const std::string& text) {
    HWND item = control(window, id);
    if (!item) return false;
    // WM_SETTEXT, then the notification an edit sends when the user types.
    SendMessageA(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(static_cast<HWND>(window), WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(item));
    return true;
}

std::optional<bool> isEnabled(Window window, int id) {
    HWND item = control(window, id);
    if (!item) return std::nullopt;
    return IsWindowEnabled(item) != 0;
}

std::optional<bool> isChecked(Window window, int id) {
    HWND item = control(window, id);
    if (!item) return std::nullopt;
    return SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool click(Window window, int id) {
    HWND item = control(window, id);
    if (!item || !IsWindowEnabled(item)) return false;
    // A check box the user clicks changes its state before the dialog hears of it.
    auto kind = GetWindowLongA(item, GWL_STYLE) & BS_TYPEMASK;
    if (kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX) {
        bool checked = SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SendMessageA(item, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
    }
    // Posted because a handler that opens a modal dialog returns only once that dialog closes, and
    // sending would block the caller until then.
    PostMessageA(static_cast<HWND>(window), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item));
    return true;
}

std::optional<std::vector<std::string>> listItems(Window window, int id) {
    HWND item = control(window, id);
    if (!item) return std::nullopt;
    bool combo = isComboBox(item);
    // Combo and list boxes use different message numbers for the same question. An error count is
    // negative, so the loop does not run and the list is empty.
    LRESULT count = SendMessageA(item, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    std::vector<std::string> items;
    for (LRESULT i = 0; i < count; ++i) {
        char text[512] = "";
        SendMessageA(item, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

std::optional<int> selectedItem(Window window, int id) {
    HWND item = control(window, id);
    if (!item) return std::nullopt;
    // Both kinds of box answer -1 when nothing is selected.
    return static_cast<int>(SendMessageA(item, isComboBox(item) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

bool selectItem(Window window, int id, int position) {
    HWND item = control(window, id);
    if (!item || !IsWindowEnabled(item)) return false;
    bool combo = isComboBox(item);
    if (SendMessageA(item, combo ? CB_SETCURSEL : LB_SETCURSEL, position, 0) == (combo ? CB_ERR : LB_ERR)) return false;
    // Set by a message, the selection is not reported: the user's click is,
    // and handled before the next action looks.
    SendMessageA(static_cast<HWND>(window), WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(item));
    return true;
}

std::optional<DialogLayout> dialogLayout(Window window) {
    HWND dialog = static_cast<HWND>(window);
    RECT client;
    if (!GetClientRect(dialog, &client)) return std::nullopt;
    DialogLayout layout;
    layout.dialog = layoutOf(dialog, client);
    // No font handle means the dialog uses the system font; face and size then keep their
    // defaults.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0))) {
        LOGFONTA face{};
        GetObjectA(font, sizeof face, &face);
        layout.fontFace = face.lfFaceName;
        HDC screen = GetDC(dialog);
        // Pixels to points: a height of -11 at 96 pixels per inch is 11 * 72 / 96 = 8.25, rounded
        // to 8. The sign only tells character height from cell height.
        layout.fontPoints = MulDiv(face.lfHeight < 0 ? -face.lfHeight : face.lfHeight, 72, GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(dialog, screen);
    }
    for (HWND item = GetWindow(dialog, GW_CHILD); item; item = GetWindow(item, GW_HWNDNEXT)) {
        RECT rect;
        GetWindowRect(item, &rect);
        COMBOBOXINFO parts{};
        // GetComboBoxInfo fails unless the size is filled in.
        parts.cbSize = sizeof parts;
        bool combo = isComboBox(item) && GetComboBoxInfo(item, &parts) && parts.hwndList;
        // A drop-down combo box's window is its closed selection field; the
        // height its template gives reaches to the bottom of its list, where
        // the list sits until it is first dropped. (CB_GETDROPPEDCONTROLRECT
        // would do, but Wine's gives the height of the list alone.)
        RECT list;
        if (combo && GetWindowRect(parts.hwndList, &list)) rect.bottom = list.bottom;
        // Converts both corners from screen to dialog coordinates. The list's bottom edge had to
        // be taken over before this, while both rectangles were in screen coordinates.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        layout.controls.push_back(layoutOf(item, rect));
        // The list is a window of its own, so its style is not among the combo box's own style
        // bits.
        if (combo) layout.controls.back().listStyle = static_cast<std::uint32_t>(GetWindowLongA(parts.hwndList, GWL_STYLE));
    }
    return layout;
}

std::optional<Rect> toPixels(Window window, Rect dialogUnits) {
    // As a RECT whose right and bottom are the width and height, so that
    // each of the four is mapped on its own.
    RECT mapped{dialogUnits.left, dialogUnits.top, dialogUnits.width, dialogUnits.height};
    if (!MapDialogRect(static_cast<HWND>(window), &mapped)) return std::nullopt;
    return Rect{mapped.left, mapped.top, mapped.right, mapped.bottom};
}

std::optional<int> focusedControl(Window window) {
    HWND dialog = static_cast<HWND>(window);
    // GetFocus answers for the calling thread only.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return std::nullopt;
    // The focus may be in a window inside a control, such as the edit field of a combo box, so the
    // loop climbs to the dialog's direct child. The answer is 0 when the focus is nowhere below
    // the dialog.
    HWND focus = info.hwndFocus;
    while (focus && GetParent(focus) != dialog) focus = GetParent(focus);
    return focus ? GetDlgCtrlID(focus) : 0;
}

bool captureWindow(Window window, const std::string& bmpPath) {
    HWND handle = static_cast<HWND>(window);
    RECT bounds;
    if (!GetWindowRect(handle, &bounds)) return false;
    int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // Copied from the screen, so whatever covers the window is in the picture too.
    BitBlt(memory, 0, 0, width, height, screen, bounds.left, bounds.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context.
    SelectObject(memory, previous);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    // A positive height stores the rows from the bottom up, the usual order in a BMP file.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16.
    DWORD rowBytes = ((width * 3 + 3) / 4) * 4;
    info.biSizeImage = rowBytes * height;
    std::string pixels(info.biSizeImage, '\0');
    // At 24 bits a pixel there is no colour table, so the header alone can stand in for the
    // BITMAPINFO.
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4d42;  // "BM"
    // The pixels follow the two headers directly: 14 + 40 = 54 bytes.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    std::FILE* out = std::fopen(bmpPath.c_str(), "wb");
    if (!out) return false;
    bool whole = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
                 std::fwrite(pixels.data(), pixels.size(), 1, out) == 1;
    // fclose comes first so that the file is closed even after a failed write, and an error while
    // flushing counts as failure.
    return std::fclose(out) == 0 && whole;
}

}  // namespace platform::automation
