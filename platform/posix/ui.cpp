/*
 * Sends messages to standard error and gives the windowing calls neutral answers: null handles and
 * no action.
 */
#include "platform/ui.h"

#include <cstdio>

namespace platform::ui {

void messageBox(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

// The text is copied into a std::string, so builtIn must not be null.
std::string resourceString(unsigned, const char* builtIn) { return builtIn; }

void* thisModule() { return nullptr; }

void* activeWindow() { return nullptr; }
void activateWindow(void*) {}

WaitCursor::WaitCursor() : previous(nullptr) {}
WaitCursor::~WaitCursor() { static_cast<void>(previous); }

}  // namespace platform::ui
