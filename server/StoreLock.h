// The claim of one process on a store folder for as long as it serves it, or
// restores a store into it: an advisory lock (flock) on the file
// server.lock in the folder, which holds its holder's process id. The kernel
// drops the lock when the process ends, however it ends, so the file a dead
// process left behind claims nothing.
#pragma once

#include <filesystem>

namespace server {

class StoreLock {
public:
    // Refuses, with the holder's process id, when another holds the folder.
    explicit StoreLock(const std::filesystem::path& folder);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    static std::filesystem::path lockFile(const std::filesystem::path& folder);

private:
    int descriptor_ = -1;
};

}  // namespace server
