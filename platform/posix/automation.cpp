/*
 * Window automation is not available here, so each function ignores its arguments and reports
 * failure at once: false from the actions, an empty optional from the queries.
 */
#include "platform/automation.h"

namespace platform::automation {

bool holdFileExclusively(const std::string&) { return false; }
std::optional<Window> findWindow(const std::string&, std::uint32_t) { return std::nullopt; }
std::optional<std::string> controlText(Window, int) { return std::nullopt; }
bool setControlText(Window, int, const std::string&) { return false; }
// Not false, which would say that the control exists and is disabled.
std::optional<bool> isEnabled(Window, int) { return std::nullopt; }
std::optional<bool> isChecked(Window, int) { return std::nullopt; }
bool click(Window, int) { return false; }
// No list at all, as distinct from a list without items.
std::optional<std::vector<std::string>> listItems(Window, int) { return std::nullopt; }
std::optional<int> selectedItem(Window, int) { return std::nullopt; }
bool selectItem(Window, int, int) { return false; }
std::optional<DialogLayout> dialogLayout(Window) { return std::nullopt; }
std::optional<Rect> toPixels(Window, Rect) { return std::nullopt; }
std::optional<int> focusedControl(Window) { return std::nullopt; }
bool captureWindow(Window, const std::string&) { return false; }

}  // namespace platform::automation
