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

// A file open for reading, closed when the object goes.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return handle != invalid; }
    // Up to `size` bytes; fewer only at the end of the file or on a read
    // error, 0 after it.
    std::size_t read(void* buffer, std::size_t size);

private:
    static constexpr std::intptr_t invalid = -1;
    std::intptr_t handle = invalid;
};

// A file open for binary writing, created or emptied when opened, closed
// when the object goes (or by close(), which tells whether that worked).
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return handle != invalid; }
    // All the bytes, or false.
    bool write(const void* bytes, std::size_t size);
    bool close();

private:
    static constexpr std::intptr_t invalid = -1;
    std::intptr_t handle = invalid;
};

std::optional<bool> isReadOnly(const std::string& path);
bool setReadOnly(const std::string& path, bool readOnly);

// One directory level; true when it exists afterwards. A server or a share
// ("\\server", "\\server\share") is never created.
bool createDirectory(const std::string& path);
bool removeFile(const std::string& path);

enum class NewFile { created, exists, failed };
// Creates an empty file that no one else may read, only when nothing of
// that name exists yet: two callers never get the same file.
NewFile createNewFile(const std::string& path);
// Leaves an existing directory readable and writable by its owner alone
// (on Windows, by the user this process runs as). False when that failed.
bool restrictToOwner(const std::string& directory);
bool renameFile(const std::string& from, const std::string& to);

// Names (not paths) of the entries matching a pattern such as "C:\a\*.dat";
// '*' and '?' in the last component only, letter case ignored.
std::vector<std::string> findFiles(const std::string& pattern);

// The short (8.3) form of an existing path where the system has one,
// otherwise the path itself.
std::string shortPathName(const std::string& path);

// The native path of a Windows path (on Windows the path itself). "Z:\a\b" is "/a/b"; another
// drive letter X is refused unless ZARN_DRIVE_X names a native folder for it.
// A network path "\\server\share\a" is "R/server/share/a" when ZARN_UNC_ROOT
// names a native folder R, and is refused otherwise, as is a network path
// that names no share. A path without a drive is taken relative, with its
// backslashes turned.
std::optional<std::string> nativePath(const std::string& windowsPath);
// The Windows form of a native absolute path ("/a/b" is "Z:\a\b"; on
// Windows the path itself).
std::string windowsPath(const std::string& nativePath);

}  // namespace platform::files
