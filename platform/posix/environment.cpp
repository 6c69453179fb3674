/*
 * Answers queries about the process's surroundings from the C library, copying each result out of
 * the library's storage.
 */
#include "platform/environment.h"

#include "platform/files.h"

#include <cstdlib>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace platform::environment {

std::optional<std::string> variable(const char* name) {
    // A variable set to nothing gives an empty string, not nullopt.
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string logonUserName() {
    // The effective user's account entry wins; USER counts only without one.
    if (const passwd* entry = ::getpwuid(::geteuid())) return entry->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

std::optional<std::string> moduleFileName(const char*) {
    Dl_info info{};
    // This function's own address lies in the module wanted, so the name passed in is not needed.
    if (!::dladdr(reinterpret_cast<const void*>(&moduleFileName), &info) || !info.dli_fname) return std::nullopt;
    char* resolved = ::realpath(info.dli_fname, nullptr);
    if (!resolved) return std::string();
    std::string name = files::windowsPath(resolved);
    std::free(resolved);
    return name;
}

std::optional<std::tm> localTime(std::int64_t secondsSinceEpoch) {
    std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    if (!localtime_r(&time, &local)) return std::nullopt;
    return local;
}

}  // namespace platform::environment
