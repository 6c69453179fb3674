// File system services on Windows paths. Paths are byte strings in the form
// the IDE passes them (drive letter, backslashes); the POSIX side maps them
// onto the native file system the way Wine does (see nativePath).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

struct Status {
    std::int64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
    bool isDirectory = false;
};

// One query of the file system; nothing when the path does not exist.
std::optional<Status> status(const std::string& path);

// Opens for appending (creating it if missing), writes the bytes with one
// write call and closes. False when the file cannot be opened or written.
bool appendFile(const std::string& path, std::string_view bytes);

// The bytes of a whole file. Nothing when it cannot be opened; a read error
// ends the contents at what was read before it.
std::optional<std::string> readFile(const std::string& path);

std::optional<bool> isReadOnly(const std::string& path);
bool setReadOnly(const std::string& path, bool readOnly);

// One directory level; true when it exists afterwards.
bool createDirectory(const std::string& path);
bool removeFile(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);

// Names (not paths) of the entries matching a pattern such as "C:\a\*.dat";
// '*' and '?' in the last component only, letter case ignored.
std::vector<std::string> findFiles(const std::string& pattern);

// The short (8.3) form of an existing path where the system has one,
// otherwise the path itself.
std::string shortPathName(const std::string& path);

// The native path of a Windows path (on Windows the path itself). "Z:\a\b" is "/a/b"; another
// drive letter X is refused unless ZARN_DRIVE_X names a native folder for it.
// A path without a drive is taken relative, with its backslashes turned.
std::optional<std::string> nativePath(const std::string& windowsPath);
// The Windows form of a native absolute path ("/a/b" is "Z:\a\b"; on
// Windows the path itself).
std::string windowsPath(const std::string& nativePath);

}  // namespace platform::files
