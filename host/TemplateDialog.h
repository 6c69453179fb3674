// A dialog template of a loaded provider shown as the system makes it, with
// no logic of its own, so that automation can read its layout before any
// entry point shows it: OK and Cancel close it. Its list and combo boxes
// can be given entries, so that their scroll bars show.
#pragma once

#include <optional>

// Template `id` of the module that holds `addressInModule`, shown modally
// without a parent window, each list and combo box holding `entries`
// entries ("entry 1", ...). The button that closed it; none when the
// template cannot be shown (always on POSIX, which has no templates).
std::optional<long> showDialogTemplate(const void* addressInModule, int id, int entries);
