// The process environment: variables, the logon name, the module's own
// file name and the local time zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace platform::environment {

std::optional<std::string> variable(const char* name);

// The name the user logged on to the system with; empty when unknown.
std::string logonUserName();

// Full file name (Windows form) of the loaded module with the given file
// name: none when no such module is loaded, empty when it is but its file
// name cannot be read. On POSIX, the module that holds this code; the name
// is not used.
std::optional<std::string> moduleFileName(const char* moduleName);

// The local calendar time of a point in seconds since 1970-01-01 UTC;
// nothing when the system cannot represent it (Windows refuses times before
// 1970).
std::optional<std::tm> localTime(std::int64_t secondsSinceEpoch);

}  // namespace platform::environment
