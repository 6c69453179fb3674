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

// A folder whose files are asked about many at a time (a status query). On
// POSIX it is opened once, and a file's query then walks only the file's
// name from there instead of the whole path; a folder that cannot be opened
// (missing, or no descriptor left) leaves each query to status(). On
// Windows every query is status() of the file's path.
class Folder {
public:
    // `path`: the folder's Windows path, without a closing backslash.
    explicit Folder(const std::string& path);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // status() of `filePath`, the path of a file in this folder: the
    // folder's path, a backslash and the file's name.
    std::optional<Status> status(const std::string& filePath) const;

private:
    std::size_t nameAt;  // where a file's name begins in its path
    std::intptr_t handle = -1;
};

// Appends the bytes with one write call to a file of this user's own,
// created readable and writable by him alone when missing, and closes it.
// A link of that name, a file that has other names too (a hard link), one
// of another user's or no plain file at all is not written: false, as when
// the file cannot be opened or written.
bool appendToOwnFile(const std::string& path, std::string_view bytes);

// The bytes of a whole file. Nothing when it cannot be opened or is no
// plain file (a device or a pipe would never end, or never begin); a read
// error ends the contents at what was read before it.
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
    // The system's text for why the opening, a write or the closing failed.
    std::string failure() const;

protected:
    OutputFile() = default;

    static constexpr std::intptr_t invalid = -1;
    std::intptr_t handle = invalid;
    int error = 0;  // of the failure: errno, or GetLastError()
};

// A file this process creates for itself below a folder that the machine's
// other users may write to (the installation folder), where any name may be
// a link one of them planted. `folder` (ending with a backslash) is taken as
// it is, links on its own path included; `name` is the rest of the path,
// below it. The file is created only when nothing of that name exists (a
// link of that name counts), readable and writable by this user alone, and
// only where its name says: when a link or junction on the way from the
// folder put it anywhere else, it is removed again and the creation fails.
// What is written, the read-only attribute and the removal concern that
// very file: through the handle it was created with, or, once that is
// closed, through one opened without following links and checked to be it.
class OwnFile : public OutputFile {
public:
    enum class Outcome { created, exists, failed };

    OwnFile(const std::string& folder, const std::string& name);

    Outcome outcome() const { return result; }
    const std::string& path() const { return fullPath; }
    bool setReadOnly(bool readOnly);
    // Removes the file, read-only or not, while its name still names it: a
    // file another process put in its place stays.
    bool remove();

private:
    std::string fullPath;
    Outcome result = Outcome::failed;
    std::uint64_t volume = 0;  // the file's identity: its volume, or device,
    std::uint64_t index = 0;   // and its number there
};

std::optional<bool> isReadOnly(const std::string& path);
bool setReadOnly(const std::string& path, bool readOnly);

// One directory level; true when it exists afterwards. A server or a share
// ("\\server", "\\server\share") is never created.
bool createDirectory(const std::string& path);
bool removeFile(const std::string& path);

// Folders below a folder other users may write to, taken as OwnFile takes
// its folder and name: created when missing, and false when one is, or is
// reached through, a link or junction below `folder` (a folder so made
// elsewhere is removed again).
//
// A folder every user may add entries to, each removing only his own (on
// POSIX mode 1777; on Windows the access its parent passes on). One of
// another user's is taken as it is.
bool createSharedFolder(const std::string& folder, const std::string& name);
// A folder this user alone may use. False too when it belongs to another
// user, or its access cannot be restricted.
bool createOwnFolder(const std::string& folder, const std::string& name);
bool renameFile(const std::string& from, const std::string& to);
// The same, replacing a file of the target's name in one step: who opens
// the target finds either the old file or the new one, whole. `failure`,
// when given, receives the system's reason why it did not.
bool replaceByRename(const std::string& from, const std::string& to, std::string* failure = nullptr);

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
