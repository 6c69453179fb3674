// Modal user interface without a parent window, and the module's texts.
#pragma once

#include <string>

namespace platform::ui {

// A modal message box with an OK button. On POSIX the text goes to the
// terminal (standard error).
void messageBox(const std::string& text, const std::string& caption);

// String resource `id` of the module that holds this code. POSIX has no
// resources: it answers `builtIn`, the text the resource script compiles in.
std::string resourceString(unsigned id, const char* builtIn);

// The module that holds this code, whose resources hold the dialog
// templates: an HMODULE on Windows, nothing on POSIX.
void* thisModule();

// The active window of this thread (none on POSIX), and making it active
// again after another program had the user's attention.
void* activeWindow();
void activateWindow(void* window);

// The wait cursor while something slow runs on the IDE's thread (Windows).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    void* previous;
};

}  // namespace platform::ui
