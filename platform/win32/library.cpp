#include "platform/library.h"

#include <windows.h>
#include <winternl.h>
#include <tlhelp32.h>

#include <cstdint>
#include <vector>

namespace platform {

namespace {

// Handles of the threads of this process that began in the module's image.
std::vector<HANDLE> threadsStartedIn(HMODULE module) {
    std::vector<HANDLE> threads;
    auto image = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    auto headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(module) + image->e_lfanew);
    auto begin = reinterpret_cast<std::uintptr_t>(module);
    auto end = begin + headers->OptionalHeader.SizeOfImage;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return threads;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        std::uintptr_t start = 0;
        NTSTATUS status =
            NtQueryInformationThread(thread, ThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr);
        if (status == 0 && start >= begin && start < end)
            threads.push_back(thread);
        else
            CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return threads;
}

}  // namespace

std::unique_ptr<Library> Library::load(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "LoadLibrary failed, error " + std::to_string(GetLastError());
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(module));
}

// The library's threads end only after its unload has returned: a thread's
// exit needs the loader lock that the unload holds, so the library waits for
// them only until they are on their way out. The destructor returns once
// they have ended, as an IDE that lives on would see them end. (A process
// that ends while one of its threads is still ending can crash under Wine 8,
// in the thread's handler of the process's end.)
Library::~Library() {
    std::vector<HANDLE> threads = threadsStartedIn(static_cast<HMODULE>(handle_));
    FreeLibrary(static_cast<HMODULE>(handle_));
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

void* Library::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}


std::optional<std::string> Library::resourceString(unsigned id) const {
    char buffer[1024];
    int length = LoadStringA(static_cast<HMODULE>(handle_), id, buffer, sizeof buffer);
    if (length <= 0) return std::nullopt;
    return std::string(buffer, length);
}

std::optional<std::string> Library::fileVersion() const {
    char path[2048];
    DWORD length = GetModuleFileNameA(static_cast<HMODULE>(handle_), path, sizeof path);
    if (length == 0 || length >= sizeof path) return std::nullopt;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return std::nullopt;
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!GetFileVersionInfoA(path, 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &infoSize) || !info)
        return std::nullopt;
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace platform
