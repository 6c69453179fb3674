/*
 * Creates temporary files and keeps the open file objects in a map under their full names. The
 * name make() returns is the key with which the other methods find the file again. write() sends
 * content through the kept object, and remove() deletes the file and drops its entry. One lock
 * guards both the map and the counter.
 */
#include "provider/workfile/TemporaryFiles.h"

#include "provider/TextException.h"

#include <string_view>

namespace {

constexpr const char* sharedFolder = "ZARNTempFiles";

// The logon name as the name of one folder: what no file name may hold
// becomes '_', and a name of dots alone, or none, gets one in front.
std::string folderName(const std::string& userName) {
    std::string name = userName;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
    // control characters.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    // The search finds nothing in an empty name either, so "" becomes "_", and ".." becomes "_..",
    // which no longer means the parent folder.
    if (name.find_first_not_of('.') == std::string::npos) name = "_" + name;
    return name;
}

}  // namespace

TemporaryFiles::TemporaryFiles(std::string moduleDirectory, const std::string& userName, Log& log)
    : moduleDirectory(std::move(moduleDirectory)),
      userFolder(std::string(sharedFolder) + "\\" + folderName(userName)),
      log(log) {}

std::string TemporaryFiles::make(const std::string& suffix, const std::string& workfileName) {
    if (!platform::files::createSharedFolder(moduleDirectory, sharedFolder) ||
        !platform::files::createOwnFolder(moduleDirectory, userFolder))
        throw TextException(formatText("Cannot make the temporary folder %s%s", moduleDirectory.c_str(),
                                       userFolder.c_str()));
    platform::Lock guard(lock);
    // Bounded: a folder that refuses every name is no reason to spin.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // The counter moves on even when the name is taken, so a later call does not try that
        // number again.
        std::string name = formatText("%s\\ZARN%d.tmp", userFolder.c_str(), counter++) + suffix;
        auto made = std::make_unique<File>(moduleDirectory, name, workfileName);
        switch (made->file.outcome()) {
        case platform::files::OwnFile::Outcome::created: {
            std::string fullName = made->file.path();
            files.emplace(fullName, std::move(made));
            return fullName;
        }
        case platform::files::OwnFile::Outcome::exists:
            continue;
        case platform::files::OwnFile::Outcome::failed:
            throw TextException(formatText("Cannot create the temporary file %s%s", moduleDirectory.c_str(),
                                           name.c_str()));
        }
    }
    throw TextException(formatText("No free temporary file name in %s%s", moduleDirectory.c_str(), userFolder.c_str()));
}

std::optional<std::string> TemporaryFiles::workfileOf(const std::string& name) const {
    platform::Lock guard(lock);
    auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return found->second->workfileName;
}

bool TemporaryFiles::write(const std::string& name, const WorkfileContent& content, bool protect) {
    // Held during the whole write, so that remove() on another thread cannot destroy the file
    // object in use.
    platform::Lock guard(lock);
    auto found = files.find(name);
    if (found == files.end()) return false;
    platform::files::OwnFile& file = found->second->file;
    bool written = writeAndClose(file, name, content, log);
    if (protect) file.setReadOnly(true);
    return written;
}

void TemporaryFiles::remove(const std::string& name) {
    platform::Lock guard(lock);
    auto found = files.find(name);
    if (found == files.end()) return;
    // Must come before the erase, which destroys the file object and invalidates the iterator.
    found->second->file.remove();
    files.erase(found);
}
