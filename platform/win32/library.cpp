#include "platform/library.h"

#include <windows.h>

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

}  // namespace platform
