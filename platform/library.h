// Loading a shared library (DLL or .so) and finding its exported functions.
#pragma once

#include <memory>
#include <string>

namespace platform {

class Library {
public:
    // Nothing on failure; `error` then says why.
    static std::unique_ptr<Library> load(const std::string& path, std::string& error);
    ~Library();  // unloads
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* symbol(const char* name) const;

private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace platform
