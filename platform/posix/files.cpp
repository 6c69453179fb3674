/*
 * Serves Windows-style paths from a POSIX file system. Paths pass through nativePath before a
 * system call, and one whose drive or network root has no mapping fails; Folder instead looks
 * names up relative to its open descriptor. Files and folders of the process's own get stricter
 * treatment: they are opened without following a final link, and what was really opened is then
 * checked through the descriptor. OwnFile also remembers the identity of the file it made, so
 * later changes by name reach that file or none.
 */
#include "platform/files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <system_error>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

// The number of components after the leading backslashes of a network path
// ("\\server\share\a" has 3); 0 for any other path.
std::size_t networkComponents(const std::string& path) {
    if (path.rfind("\\\\", 0) != 0) return 0;
    std::size_t count = 0;
    bool inName = false;
    for (std::size_t i = 2; i < path.size(); ++i) {
        bool separator = path[i] == '\\' || path[i] == '/';
        // Counted at a name's first character, so doubled separators add nothing:
        // "\\server\\share" has 2.
        if (!separator && !inName) ++count;
        inName = !separator;
    }
    return count;
}

// Whether the open file is `name` below `folder`: its final path, every
// link resolved, is the folder's followed by the name.
bool liesAt(int fd, const std::string& folder, const std::string& name) {
    auto nativeFolder = nativePath(folder);
    if (!nativeFolder) return false;
    char* resolved = ::realpath(nativeFolder->c_str(), nullptr);
    if (!resolved) return false;
    std::string expected = resolved;
    std::free(resolved);
    // The root folder resolves to "/" alone and must not get a second slash.
    if (expected.back() != '/') expected += '/';
    for (char c : name) expected += c == '\\' ? '/' : c;
    char actual[PATH_MAX];
    // The link under /proc names the file behind the descriptor, even if the path has since come
    // to mean another.
    ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), actual, sizeof actual);
    // readlink does not report a cut result, so one that fills the buffer is refused.
    return length > 0 && static_cast<std::size_t>(length) < sizeof actual &&
           expected == std::string_view(actual, static_cast<std::size_t>(length));
}

bool sameFile(const struct stat& info, std::uint64_t volume, std::uint64_t index) {
    return static_cast<std::uint64_t>(info.st_dev) == volume && static_cast<std::uint64_t>(info.st_ino) == index;
}

// The folder `name` below `folder`, made with `mode` when missing and open
// for its checks, unless it is a link or reached through one (a folder made
// elsewhere so is removed again); -1 then.
int openFolder(const std::string& folder, const std::string& name, mode_t mode) {
    // The name is appended as it stands, so `folder` must end in a separator. The caller closes
    // the descriptor returned.
    auto native = nativePath(folder + name);
    if (!native) return -1;
    bool made = ::mkdir(native->c_str(), mode) == 0;
    if (!made && errno != EEXIST) return -1;
    int fd = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW guards only the last component; this finds a link earlier in `name`. Links within
    // `folder` are accepted, being resolved on both sides.
    if (fd >= 0 && !liesAt(fd, folder, name)) {
        ::close(fd);
        if (made) ::rmdir(native->c_str());
        return -1;
    }
    return fd;
}

}  // namespace

// The prefix picks the root and the rest keeps its shape with slashes turned: with /mnt/d for
// drive D, "D:\a\b" gives "/mnt/d/a/b", while "Z:\tmp" gives "/tmp". A path with neither drive nor
// network prefix gets no root.
std::optional<std::string> nativePath(const std::string& path) {
    std::string rest = path;
    std::string root;
    if (path.rfind("\\\\", 0) == 0) {
        const char* mapped = std::getenv("ZARN_UNC_ROOT");
        if (!mapped || !*mapped || networkComponents(path) < 2) return std::nullopt;
        // Trailing slashes go because the rest begins with one; a root of "/" becomes empty, so
        // "\\server\share" gives "/server/share".
        root = mapped;
        while (!root.empty() && root.back() == '/') root.pop_back();
        rest = path.substr(1);
    } else if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        if (drive == 'Z') {
            root = "";
        } else {
            std::string name = std::string("ZARN_DRIVE_") + drive;
            const char* mapped = std::getenv(name.c_str());
            if (!mapped || !*mapped) return std::nullopt;
            root = mapped;
            while (!root.empty() && root.back() == '/') root.pop_back();
        }
        rest = path.substr(2);
        // Drive-relative paths count from the drive's root: "D:a" maps like "D:\a", and "D:" alone
        // is that root.
        if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) rest.insert(0, "\\");
    }
    for (char& c : rest)
        if (c == '\\') c = '/';
    return root + rest;
}

// Expects an absolute path: "/tmp/x" becomes "Z:\tmp\x", which nativePath turns back into
// "/tmp/x".
std::string windowsPath(const std::string& native) {
    std::string result = "Z:";
    for (char c : native) result += c == '/' ? '\\' : c;
    return result;
}

namespace {
Status statusOf(const struct stat& info) {
    return Status{static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtime),
                  S_ISDIR(info.st_mode)};
}
}  // namespace

std::optional<Status> status(const std::string& path) {
    auto native = nativePath(path);
    struct stat info {};
    if (!native || ::stat(native->c_str(), &info) != 0) return std::nullopt;
    return statusOf(info);
}

// `path` comes without a trailing separator, as nameAt skips it and one separator more: for
// "C:\data" it is 8, where "a.txt" begins in "C:\data\a.txt".
Folder::Folder(const std::string& path) : nameAt(path.size() + 1) {
    // O_PATH is enough for lookups by fstatat and needs no read permission on the folder.
    if (auto native = nativePath(path)) handle = ::open(native->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

Folder::~Folder() {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

std::optional<Status> Folder::status(const std::string& filePath) const {
    if (handle < 0) return files::status(filePath);
    struct stat info {};
    // The name is passed on unconverted, so it must be a direct child of the folder.
    if (::fstatat(static_cast<int>(handle), filePath.c_str() + nameAt, &info, 0) != 0) return std::nullopt;
    return statusOf(info);
}

// Not blocking: a pipe planted in place of the file would hold the open.
bool appendToOwnFile(const std::string& path, std::string_view bytes) {
    auto native = nativePath(path);
    if (!native) return false;
    int fd = ::open(native->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat info {};
    // A second hard link would show as st_nlink 2, meaning that the bytes would also land under
    // another name.
    bool own = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid();
    // A single write, so that O_APPEND puts the bytes at the end in one piece; a short count is
    // failure, not continued.
    bool whole = own && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && whole;
}

std::optional<std::string> readFile(const std::string& path) {
    auto native = nativePath(path);
    if (!native) return std::nullopt;
    // Opening a pipe for reading would otherwise wait for a writer before the type check below
    // could refuse it.
    int fd = ::open(native->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string contents;
    char block[65536];
    for (;;) {
        ssize_t count = ::read(fd, block, sizeof block);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        contents.append(block, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return contents;
}

InputFile::InputFile(const std::string& path) {
    if (auto native = nativePath(path)) handle = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
}

InputFile::~InputFile() {
    if (isOpen()) ::close(static_cast<int>(handle));
}

// Goes on after short reads, so a result below `size` means the end, an error or a file that is
// not open.
std::size_t InputFile::read(void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (isOpen() && done < size) {
        ssize_t count = ::read(static_cast<int>(handle), static_cast<char*>(buffer) + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

OutputFile::OutputFile(const std::string& path) {
    auto native = nativePath(path);
    if (native) handle = ::open(native->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // An unmapped path never reached open and left no errno, so ENOENT stands for it.
    if (!isOpen()) error = native ? errno : ENOENT;
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::write(const void* bytes, std::size_t size) {
    std::size_t done = 0;
    while (isOpen() && done < size) {
        ssize_t count = ::write(static_cast<int>(handle), static_cast<const char*>(bytes) + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A count of zero sets no errno; EIO gives failure() a reason and keeps the loop from
            // spinning.
            error = count < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return done == size;
}

bool OutputFile::close() {
    if (!isOpen()) return false;
    int fd = static_cast<int>(handle);
    // Given up before the result is known: Linux frees the descriptor even when close reports an
    // error, and a second close could hit a reused number.
    handle = invalid;
    if (::close(fd) == 0) return true;
    error = errno;
    return false;
}

std::string OutputFile::failure() const { return std::generic_category().message(error); }

// The read-only attribute is the absence of every write permission bit.
std::optional<bool> isReadOnly(const std::string& path) {
    auto native = nativePath(path);
    struct stat info {};
    if (!native || ::stat(native->c_str(), &info) != 0) return std::nullopt;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool setReadOnly(const std::string& path, bool readOnly) {
    auto native = nativePath(path);
    struct stat info {};
    if (!native || ::stat(native->c_str(), &info) != 0) return false;
    mode_t mode = info.st_mode & 07777;
    // Clearing the attribute gives back only the owner's bit: 0664 becomes 0444, then 0644.
    mode = readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    return ::chmod(native->c_str(), mode) == 0;
}

bool createDirectory(const std::string& path) {
    auto native = nativePath(path);
    if (!native) return false;
    // A bare "\\server\share" is not made, only looked for; any other folder that already exists
    // counts as success too.
    if (networkComponents(path) != 2 && ::mkdir(native->c_str(), 0777) == 0) return true;
    struct stat info {};
    return ::stat(native->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool removeFile(const std::string& path) {
    auto native = nativePath(path);
    return native && ::unlink(native->c_str()) == 0;
}

// O_EXCL fails on any name that exists, a link included.
OwnFile::OwnFile(const std::string& folder, const std::string& name) : fullPath(folder + name) {
    auto native = nativePath(fullPath);
    if (!native) return;
    int fd = ::open(native->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        result = errno == EEXIST ? Outcome::exists : Outcome::failed;
        return;
    }
    handle = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        close();
        return;
    }
    volume = static_cast<std::uint64_t>(info.st_dev);
    index = static_cast<std::uint64_t>(info.st_ino);
    // Set ahead of the location check, because remove acts only on a file marked as created.
    result = Outcome::created;
    if (!liesAt(fd, folder, name)) {
        remove();
        close();
        result = Outcome::failed;
    }
}

// Through the creating handle while it is open, then through the name
// opened again without following a link, which must still be the file made.
bool OwnFile::setReadOnly(bool readOnly) {
    mode_t mode = readOnly ? 0400 : 0600;
    if (isOpen()) return ::fchmod(static_cast<int>(handle), mode) == 0;
    auto native = nativePath(fullPath);
    if (result != Outcome::created || !native) return false;
    // Reading is all that can be asked of a file with mode 0400, and fchmod needs ownership, not
    // write access.
    int fd = ::open(native->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool set = ::fstat(fd, &info) == 0 && sameFile(info, volume, index) && ::fchmod(fd, mode) == 0;
    ::close(fd);
    return set;
}

// The mode does not stand in the way of removing a name.
bool OwnFile::remove() {
    auto native = nativePath(fullPath);
    struct stat info {};
    // lstat examines the name itself, so a symbolic link put there does not match, even one to
    // this file.
    return result == Outcome::created && native && ::lstat(native->c_str(), &info) == 0 &&
           sameFile(info, volume, index) && ::unlink(native->c_str()) == 0;
}

bool createSharedFolder(const std::string& folder, const std::string& name) {
    int fd = openFolder(folder, name, 01777);
    if (fd < 0) return false;
    struct stat info {};
    // Another user's folder is accepted with the mode it has. An own one may need fchmod, since
    // mkdir applies the umask: 022 leaves 01755.
    bool shared = ::fstat(fd, &info) == 0 &&
                  (info.st_uid != ::geteuid() || (info.st_mode & 07777) == 01777 || ::fchmod(fd, 01777) == 0);
    ::close(fd);
    return shared;
}

bool createOwnFolder(const std::string& folder, const std::string& name) {
    int fd = openFolder(folder, name, 0700);
    if (fd < 0) return false;
    struct stat info {};
    // Here another owner means failure, and an existing folder with wider access is narrowed to
    // 0700.
    bool own = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
               ((info.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return own;
}

bool renameFile(const std::string& from, const std::string& to) {
    auto source = nativePath(from);
    auto target = nativePath(to);
    return source && target && ::rename(source->c_str(), target->c_str()) == 0;
}

// rename(2) replaces the target atomically.
bool replaceByRename(const std::string& from, const std::string& to, std::string* failure) {
    if (renameFile(from, to)) return true;
    if (failure) *failure = std::generic_category().message(errno);
    return false;
}

std::vector<std::string> findFiles(const std::string& pattern) {
    std::vector<std::string> names;
    // "C:\logs\*.txt" splits into "C:\logs\" and "*.txt"; without a backslash the current folder
    // is searched.
    auto cut = pattern.find_last_of('\\');
    std::string folder = cut == std::string::npos ? "." : pattern.substr(0, cut + 1);
    std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    auto native = nativePath(folder);
    if (!native) return names;
    DIR* dir = ::opendir(native->c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        // Case is ignored as on Windows. With no FNM_PERIOD, "*" also matches "." and "..", and
        // the names come in directory order.
        if (::fnmatch(mask.c_str(), entry->d_name, FNM_CASEFOLD | FNM_NOESCAPE) == 0) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

std::string shortPathName(const std::string& path) { return path; }

}  // namespace platform::files
