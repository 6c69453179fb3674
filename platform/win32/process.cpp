/*
 * Runs a command line to its end and lets a callback claim Ctrl+C. The callback is held in an
 * atomic because the system calls the console handler on a separate thread.
 */
#include "platform/process.h"

#include <windows.h>

#include <atomic>
#include <vector>

namespace platform::process {

Run runAndWait(const std::string& commandLine) {
    // CreateProcessA takes a writable, null-terminated buffer, hence the copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        DWORD error = GetLastError();
        return Run{std::nullopt, static_cast<int>(error), error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND};
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return Run{static_cast<int>(exitCode)};
}

namespace {
std::atomic<bool (*)()> interruptTaker{nullptr};

// FALSE passes the event on, in the end to the default handler, which ends the process.
BOOL WINAPI interrupted(DWORD event) {
    // Loaded once, so the null test and the call use the same pointer even if onInterrupt swaps it
    // between them.
    auto take = interruptTaker.load();
    return event == CTRL_C_EVENT && take && take() ? TRUE : FALSE;
}
}  // namespace

void onInterrupt(bool (*take)()) {
    // Stored before registration, so the handler's first event already finds it.
    interruptTaker = take;
    SetConsoleCtrlHandler(interrupted, TRUE);
}

}  // namespace platform::process
