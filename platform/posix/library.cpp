/*
 * Wraps dlopen so that a Library exists only with a valid handle, held until its destructor.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

std::unique_ptr<Library> Library::load(const std::string& path, std::string& error) {
    // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
    // symbols from libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        error = reason ? reason : "dlopen failed";
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(handle));
}

Library::~Library() { ::dlclose(handle_); }

void* Library::symbol(const char* name) const { return ::dlsym(handle_, name); }

std::optional<std::string> Library::resourceString(unsigned) const { return std::nullopt; }
std::optional<std::string> Library::fileVersion() const { return std::nullopt; }

}  // namespace platform
