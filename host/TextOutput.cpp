/*
 * Prints the provider's messages and carries a Ctrl-C to it through two shared flags: the
 * interrupt handler sets the pressed flag while cancelling is offered, and the provider's poll
 * reads it.
 */
#include "host/TextOutput.h"

#include "platform/process.h"

#include <atomic>

namespace textOutput {

namespace {

std::FILE* lines = stderr;
std::atomic<bool> cancelOffered{false};
std::atomic<bool> cancelPressed{false};

// Ctrl-C: the Cancel button, once, while it is offered.
bool pressCancel() { return cancelOffered && !cancelPressed.exchange(true); }

const char* kind(DWORD type) {
    switch (type) {
    case SCC_MSG_INFO: return "info";
    case SCC_MSG_WARNING: return "warning";
    case SCC_MSG_ERROR: return "error";
    case SCC_MSG_STATUS: return "status";
    default: return "message";
    }
}

}  // namespace

void install(std::FILE* err) {
    lines = err;
    platform::process::onInterrupt(pressCancel);
}

long SCCAPI receive(LPCSTR text, DWORD type) {
    switch (type) {
    case SCC_MSG_STARTCANCEL:
        // Cleared before the offer opens: in the other order, a press landing between the two
        // stores would be lost.
        cancelPressed = false;
        cancelOffered = true;
        return SCC_MSG_RTN_OK;
    case SCC_MSG_STOPCANCEL:
        cancelOffered = false;
        cancelPressed = false;
        return SCC_MSG_RTN_OK;
    case SCC_MSG_DOCANCEL:
        // Polling leaves the flag set, so later polls also report the cancel until a start or stop
        // message clears it.
        return cancelPressed ? SCC_MSG_RTN_CANCEL : SCC_MSG_RTN_OK;
    default:
        std::fprintf(lines, "%s: %s\n", kind(type), text ? text : "");
        std::fflush(lines);
        return SCC_MSG_RTN_OK;
    }
}

}  // namespace textOutput
