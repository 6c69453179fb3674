#include "provider/workfile/WorkfileDirectory.h"

#include "platform/files.h"
#include "provider/TextException.h"

void createWorkfileDirectory(const std::string& fileName) {
    auto cut = fileName.find_last_of('\\');
    if (cut == std::string::npos) return;
    std::string directory = fileName.substr(0, cut + 1);
    if (directory.size() <= 3 || platform::files::status(directory)) return;

    // Levels that exist or cannot be made (drive, server, share) are passed over;
    // only the last level has to succeed.
    std::size_t start = directory.rfind("\\\\", 0) == 0 ? 2 : 0;
    bool lastCreated = false;
    for (std::size_t i = start; i < directory.size(); ++i) {
        if (directory[i] == '\\') lastCreated = platform::files::createDirectory(directory.substr(0, i));
    }
    if (!lastCreated) throw TextException("Failed to create directory in ClientSocket::createWorkfileDirectory");
}
