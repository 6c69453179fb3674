// UI automation of another thread's modal dialogs, as a test driver or a
// person would work them: find a window by caption, read and set control
// texts by id, click buttons, read the layout back. Windows only; on POSIX
// nothing is found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::automation {

// Another program's hold on an existing file: opened and shared with no one
// until the process ends (Windows; false on POSIX, which has no such
// sharing rules).
bool holdFileExclusively(const std::string& path);

using Window = void*;

// The visible top-level window of this process with exactly this caption,
// waited for up to `milliseconds`; nothing on time-out.
std::optional<Window> findWindow(const std::string& caption, std::uint32_t milliseconds);

std::optional<std::string> controlText(Window window, int id);
bool setControlText(Window window, int id, const std::string& text);
std::optional<bool> isEnabled(Window window, int id);
// Whether a check box or radio button is checked.
std::optional<bool> isChecked(Window window, int id);
// Clicks a button the way a user does (the dialog sees BN_CLICKED).
bool click(Window window, int id);
// The entries of a combo or list box and the selected position (-1: none).
std::optional<std::vector<std::string>> listItems(Window window, int id);
std::optional<int> selectedItem(Window window, int id);
// Selects the entry at a position of a combo or list box as a user's click
// does (the dialog sees CBN_SELCHANGE or LBN_SELCHANGE); false when there
// is none.
bool selectItem(Window window, int id, int position);

// Left, top, width and height; in pixels of the dialog's client area, or in
// dialog units.
struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// A window as it is shown: what its template made of it after creation.
struct Layout {
    int id = 0;
    std::string className;
    std::uint32_t style = 0, exStyle = 0;
    std::string text;
    // Pixels; the client area for a dialog, the window relative to the
    // dialog's client area for a control, a combo box down to the bottom of
    // its list (the height its template gives).
    Rect rect;
    // The style of a combo box's list, which takes the scroll bars given to
    // the combo box and shows them while its entries overflow.
    std::optional<std::uint32_t> listStyle;
};

struct DialogLayout {
    Layout dialog;
    std::string fontFace;
    int fontPoints = 0;
    std::vector<Layout> controls;  // in tab order
};

std::optional<DialogLayout> dialogLayout(Window window);
// A rectangle in dialog units in pixels, mapped through MapDialogRect the way
// the dialog placed its controls: width and height mapped on their own, not
// as the difference of two mapped edges.
std::optional<Rect> toPixels(Window window, Rect dialogUnits);
// The id of the dialog's control with the keyboard focus; 0 when the focus
// is elsewhere.
std::optional<int> focusedControl(Window window);

// Writes what the window shows as a 24-bit BMP file.
bool captureWindow(Window window, const std::string& bmpPath);

}  // namespace platform::automation
