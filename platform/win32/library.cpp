#include "platform/library.h"

#include <windows.h>

#include <vector>

namespace platform {

std::unique_ptr<Library> Library::load(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "LoadLibrary failed, error " + std::to_string(GetLastError());
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(module));
}

Library::~Library() { FreeLibrary(static_cast<HMODULE>(handle_)); }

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
