// UI automation of another thread's modal dialogs, as a test driver or a
// person would work them: find a window by caption, read and set control
// texts by id, click buttons. Windows only; on POSIX nothing is found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::automation {

using Window = void*;

// The visible top-level window of this process with exactly this caption,
// waited for up to `milliseconds`; nothing on time-out.
std::optional<Window> findWindow(const std::string& caption, std::uint32_t milliseconds);

std::optional<std::string> controlText(Window window, int id);
bool setControlText(Window window, int id, const std::string& text);
std::optional<bool> isEnabled(Window window, int id);
// Clicks a button the way a user does (the dialog sees BN_CLICKED).
bool click(Window window, int id);
// The entries of a combo or list box and the selected position (-1: none).
std::optional<std::vector<std::string>> listItems(Window window, int id);
std::optional<int> selectedItem(Window window, int id);
// Writes what the window shows as a 24-bit BMP file.
bool captureWindow(Window window, const std::string& bmpPath);

}  // namespace platform::automation
