/*
 * Wraps Win32 and C runtime queries as plain values; with the optional strings, nullopt means the
 * variable or module was not found, and an empty string can also stand for a failed query.
 */
#include "platform/environment.h"

#include <windows.h>

#include <vector>

namespace platform::environment {

std::optional<std::string> variable(const char* name) {
    // The size counts the terminating null, the later length does not: "abc" gives 4, then 3.
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::vector<char> buffer(size);
    DWORD length = GetEnvironmentVariableA(name, buffer.data(), size);
    return std::string(buffer.data(), length);
}

std::string logonUserName() {
    char buffer[257];
    DWORD size = sizeof buffer;
    return GetUserNameA(buffer, &size) ? std::string(buffer) : std::string();
}

std::optional<std::string> moduleFileName(const char* moduleName) {
    HMODULE module = GetModuleHandleA(moduleName);
    if (!module) return std::nullopt;
    char buffer[2048];
    DWORD length = GetModuleFileNameA(module, buffer, sizeof buffer);
    // A path too long for the buffer is cut and reported as 2048, so it yields an empty string.
    if (length == 0 || length >= sizeof buffer) return std::string();
    return std::string(buffer, length);
}

std::optional<std::tm> localTime(std::int64_t secondsSinceEpoch) {
    std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    if (localtime_s(&local, &time) != 0) return std::nullopt;
    return local;
}

}  // namespace platform::environment
