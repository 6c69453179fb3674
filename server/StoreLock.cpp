/*
 * Claims a store folder by taking an exclusive flock on a file in it, then writes the process id
 * there. The constructor either returns with the lock held or throws, having closed any descriptor
 * it opened; the destructor closes it, which gives the lock up. The id only serves the message of
 * a refused process: the lock alone decides who holds the folder.
 */
#include "server/StoreLock.h"

#include "server/Errors.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace server {

std::filesystem::path StoreLock::lockFile(const std::filesystem::path& folder) { return folder / "server.lock"; }

StoreLock::StoreLock(const std::filesystem::path& folder) {
    auto file = lockFile(folder);
    descriptor_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor_ < 0) throw DatabaseError("cannot open " + file.string() + ": " + std::strerror(errno));
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since pread and close may overwrite errno.
        int error = errno;
        // The holder writes its id right after it took the lock: a moment
        // without it is possible, a number that is not one is not believed.
        char text[24] = {};
        auto length = ::pread(descriptor_, text, sizeof text - 1, 0);
        ::close(descriptor_);
        if (error != EWOULDBLOCK) throw DatabaseError("cannot lock " + file.string() + ": " + std::strerror(error));
        long holder = 0;
        auto end = text + (length > 0 ? length : 0);
        auto [last, failed] = std::from_chars(text, end, holder);
        // The digits must fill what was read or end at a newline: "412\n" names process 412, "41x"
        // names none.
        bool known = failed == std::errc() && holder > 0 && (last == end || *last == '\n');
        throw Refusal("The store in " + folder.string() + " is in use by " +
                      (known ? "process " + std::to_string(holder) : std::string("another process")) + ".");
    }
    std::string id = std::to_string(::getpid()) + "\n";
    // Emptied only once the lock is held, so that a shorter id leaves no digits of a longer old
    // one.
    if (::ftruncate(descriptor_, 0) != 0 ||
        ::pwrite(descriptor_, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
        int error = errno;
        ::close(descriptor_);
        throw DatabaseError("cannot write " + file.string() + ": " + std::strerror(error));
    }
}

StoreLock::~StoreLock() { ::close(descriptor_); }

}  // namespace server
