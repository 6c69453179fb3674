#include "platform/files.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform::files {

namespace {

// FILETIME counts 100 ns steps since 1601; Unix time starts 11644473600 s later.
std::int64_t unixSeconds(const FILETIME& time) {
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return static_cast<std::int64_t>(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}

HANDLE fileHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Empty when unknown. The buffer holds pointers into itself: it is moved,
// never copied.
std::vector<BYTE> tokenInformation(TOKEN_INFORMATION_CLASS kind) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> information(size);
    if (size == 0 || !GetTokenInformation(token, kind, information.data(), size, &size)) information.clear();
    CloseHandle(token);
    return information;
}

// A protected access list with one entry, full access for this process's
// user (inherited by everything created inside a folder), and the security
// attributes that give it to a new file or folder.
class OwnerOnly {
public:
    explicit OwnerOnly(bool folder) : user(tokenInformation(TokenUser)) {
        if (user.empty()) return;
        EXPLICIT_ACCESSA access{};
        access.grfAccessPermissions = GENERIC_ALL;
        access.grfAccessMode = SET_ACCESS;
        access.grfInheritance = folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_USER;
        access.Trustee.ptstrName = static_cast<LPSTR>(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
        if (SetEntriesInAclA(1, &access, nullptr, &list) != ERROR_SUCCESS) {
            list = nullptr;
            return;
        }
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE);
        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes = {sizeof attributes, &descriptor, FALSE};
    }
    ~OwnerOnly() {
        if (list) LocalFree(list);
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    bool valid() const { return list != nullptr; }
    PACL accessList() const { return list; }
    SECURITY_ATTRIBUTES* securityAttributes() { return &attributes; }

private:
    std::vector<BYTE> user;
    PACL list = nullptr;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};
};

// Whether this process's user owns the object: as its user, or as the owner
// his token gives new objects (an administrators' group, when elevated).
bool ownedByThisUser(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> user = tokenInformation(TokenUser);
    std::vector<BYTE> defaultOwner = tokenInformation(TokenOwner);
    bool own = (!user.empty() && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid)) ||
               (!defaultOwner.empty() && EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(defaultOwner.data())->Owner));
    LocalFree(descriptor);
    return own;
}

// The path of the open file or folder with every link and junction on its
// way resolved, as the system names it ("\\?\C:\...").
std::optional<std::string> finalPath(HANDLE object) {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetFinalPathNameByHandleA(object, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

// Whether the open file is `name` below `folder`: its final path is the
// folder's followed by the name. A junction or link on the way gives the
// file another final path, and so does one in its place, which Wine follows
// even when asked not to.
bool liesAt(HANDLE object, const std::string& folder, const std::string& name) {
    HANDLE opened = CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    auto expected = finalPath(opened);
    CloseHandle(opened);
    auto actual = finalPath(object);
    if (!expected || !actual) return false;
    if (expected->back() != '\\') *expected += '\\';
    *expected += name;
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, expected->data(), static_cast<int>(expected->size()),
                          actual->data(), static_cast<int>(actual->size())) == CSTR_EQUAL;
}

// A link or junction opened as itself, or any other reparse point, is
// never taken for the file or folder of its name.
bool plainEntry(HANDLE object, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileInformationByHandle(object, &information) &&
           !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool setReadOnlyThrough(HANDLE file, bool readOnly) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
    basic.FileAttributes = readOnly ? basic.FileAttributes | FILE_ATTRIBUTE_READONLY
                                    : basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    // Times of 0 stay as they are.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart =
        basic.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

// The file's name opened as itself with `access` (and its attributes), when
// it still names the file of that identity; INVALID_HANDLE_VALUE otherwise.
HANDLE openedAgain(const std::string& path, std::uint64_t volume, std::uint64_t index, DWORD access) {
    HANDLE file = CreateFileA(path.c_str(), access | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    BY_HANDLE_FILE_INFORMATION information;
    if (plainEntry(file, information) && information.dwVolumeSerialNumber == volume &&
        ((static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow) == index)
        return file;
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

// The folder `name` below `folder`, made when missing (with the attributes
// given) and opened as itself with `access`, unless it is a reparse point or
// reached through one (a folder made elsewhere so is removed again);
// INVALID_HANDLE_VALUE then.
HANDLE openFolder(const std::string& folder, const std::string& name, SECURITY_ATTRIBUTES* attributes, DWORD access) {
    std::string path = folder + name;
    bool made = CreateDirectoryA(path.c_str(), attributes);
    HANDLE opened = CreateFileA(path.c_str(), access | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return opened;
    BY_HANDLE_FILE_INFORMATION information;
    if (plainEntry(opened, information) && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        liesAt(opened, folder, name))
        return opened;
    CloseHandle(opened);
    if (made) RemoveDirectoryA(path.c_str());
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::optional<Status> status(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    Status result;
    result.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    result.modified = unixSeconds(data.ftLastWriteTime);
    result.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return result;
}

// Win32 has no documented query relative to an open folder: each is the path's own.
Folder::Folder(const std::string& path) : nameAt(path.size() + 1) {}
Folder::~Folder() = default;
std::optional<Status> Folder::status(const std::string& filePath) const { return files::status(filePath); }

bool appendToOwnFile(const std::string& path, std::string_view bytes) {
    auto cut = path.find_last_of('\\');
    OwnerOnly access(false);
    if (cut == std::string::npos || !access.valid()) return false;
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, access.securityAttributes(),
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    bool own = plainEntry(file, information) && !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
               information.nNumberOfLinks == 1 && GetFileType(file) == FILE_TYPE_DISK &&
               liesAt(file, path.substr(0, cut + 1), path.substr(cut + 1)) && ownedByThisUser(file);
    DWORD written = 0;
    BOOL ok = own && WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::optional<std::string> readFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return std::nullopt;
    }
    std::string contents;
    char block[65536];
    DWORD count = 0;
    while (ReadFile(file, block, sizeof block, &count, nullptr) && count > 0) contents.append(block, count);
    CloseHandle(file);
    return contents;
}

InputFile::InputFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    handle = reinterpret_cast<std::intptr_t>(file);
}

InputFile::~InputFile() {
    if (isOpen()) CloseHandle(fileHandle(handle));
}

std::size_t InputFile::read(void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (isOpen() && done < size) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD count = 0;
        if (!ReadFile(fileHandle(handle), static_cast<char*>(buffer) + done, want, &count, nullptr) || count == 0)
            break;
        done += count;
    }
    return done;
}

// Others may read the file while it is written, not write it.
OutputFile::OutputFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    handle = reinterpret_cast<std::intptr_t>(file);
    if (!isOpen()) error = static_cast<int>(GetLastError());
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::write(const void* bytes, std::size_t size) {
    std::size_t done = 0;
    while (isOpen() && done < size) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD count = 0;
        bool wrote = WriteFile(fileHandle(handle), static_cast<const char*>(bytes) + done, want, &count, nullptr);
        if (!wrote || count == 0) {
            error = static_cast<int>(wrote ? ERROR_WRITE_FAULT : GetLastError());
            return false;
        }
        done += count;
    }
    return done == size;
}

bool OutputFile::close() {
    if (!isOpen()) return false;
    HANDLE file = fileHandle(handle);
    handle = invalid;
    if (CloseHandle(file)) return true;
    error = static_cast<int>(GetLastError());
    return false;
}

namespace {

// The system's own text, without its line end.
std::string systemText(DWORD error) {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

std::string OutputFile::failure() const { return systemText(static_cast<DWORD>(error)); }

std::optional<bool> isReadOnly(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool setReadOnly(const std::string& path, bool readOnly) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    attributes = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    return SetFileAttributesA(path.c_str(), attributes) != 0;
}

bool createDirectory(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

// The handle may delete the file: a creation that went astray takes it back.
OwnFile::OwnFile(const std::string& folder, const std::string& name) : fullPath(folder + name) {
    OwnerOnly access(false);
    if (!access.valid()) return;
    HANDLE file = CreateFileA(fullPath.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, FILE_SHARE_READ,
                              access.securityAttributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        result = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Outcome::exists : Outcome::failed;
        return;
    }
    handle = reinterpret_cast<std::intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        close();
        return;
    }
    volume = information.dwVolumeSerialNumber;
    index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    result = Outcome::created;
    if (!liesAt(file, folder, name)) {
        remove();
        close();
        result = Outcome::failed;
    }
}

// Through the creating handle while it is open, then through the name
// opened again as itself, which must still be the file made.
bool OwnFile::setReadOnly(bool readOnly) {
    if (isOpen()) return setReadOnlyThrough(fileHandle(handle), readOnly);
    if (result != Outcome::created) return false;
    HANDLE file = openedAgain(fullPath, volume, index, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool set = setReadOnlyThrough(file, readOnly);
    CloseHandle(file);
    return set;
}

// A read-only file cannot be deleted: the attribute goes first.
bool OwnFile::remove() {
    if (result != Outcome::created) return false;
    HANDLE file = isOpen() ? fileHandle(handle) : openedAgain(fullPath, volume, index, DELETE);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    bool removed = setReadOnlyThrough(file, false) &&
                   SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    if (!isOpen()) CloseHandle(file);
    return removed;
}

// Made with the access its parent passes on.
bool createSharedFolder(const std::string& folder, const std::string& name) {
    HANDLE opened = openFolder(folder, name, nullptr, 0);
    if (opened == INVALID_HANDLE_VALUE) return false;
    CloseHandle(opened);
    return true;
}

bool createOwnFolder(const std::string& folder, const std::string& name) {
    OwnerOnly access(true);
    if (!access.valid()) return false;
    HANDLE opened = openFolder(folder, name, access.securityAttributes(), READ_CONTROL | WRITE_DAC);
    if (opened == INVALID_HANDLE_VALUE) return false;
    bool own = ownedByThisUser(opened) &&
               SetSecurityInfo(opened, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, access.accessList(), nullptr) == ERROR_SUCCESS;
    CloseHandle(opened);
    return own;
}

bool renameFile(const std::string& from, const std::string& to) { return MoveFileA(from.c_str(), to.c_str()) != 0; }

// MoveFileA refuses an existing target; a read-only one is refused even so.
bool replaceByRename(const std::string& from, const std::string& to, std::string* failure) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    if (failure) *failure = systemText(GetLastError());
    return false;
}

std::vector<std::string> findFiles(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::string shortPathName(const std::string& path) {
    char buffer[MAX_PATH];
    DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : path;
}

std::optional<std::string> nativePath(const std::string& windowsPath) { return windowsPath; }
std::string windowsPath(const std::string& nativePath) { return nativePath; }

}  // namespace platform::files
