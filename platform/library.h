// Loading a shared library (DLL or .so) and finding its exported functions.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Library {
public:
    // Nothing on failure; `error` then says why.
    static std::unique_ptr<Library> load(const std::string& path, std::string& error);
    ~Library();  // unloads; returns once the threads the library started have ended
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* symbol(const char* name) const;
    // String resource `id` and the file version of the library's version
    // resource ("2.1.16.0"); nothing where there is none (always on POSIX).
    std::optional<std::string> resourceString(unsigned id) const;
    std::optional<std::string> fileVersion() const;

private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace platform
