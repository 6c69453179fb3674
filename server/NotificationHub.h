// Who follows which directory, and the notifications of committed changes.
// Directories are matched ignoring letter case (code page 1252), as Windows
// clients see their folders; each follower is told of a change with the
// spelling it registered.
//
// publish runs as the store's change observer: under the store's lock, once
// per change, in commit order. So every follower receives the notifications
// in commit order, and the client whose request made the change has its
// notification queued right before that request's answer.
#pragma once

#include "server/Model.h"

#include <map>
#include <mutex>
#include <string>

namespace server {

class Follower {
public:
    // Must not block: a follower that cannot take the message drops itself.
    virtual void notify(const SharedBytes& notification, CommitNumber after) = 0;

protected:
    ~Follower() = default;
};

class NotificationHub {
public:
    void follow(const DirectoryKey& directory, Follower& follower);
    // After it returns, the follower hears of nothing more.
    void forget(Follower& follower);
    void publish(const ArchiveChange& change, CommitNumber after);

private:
    std::mutex mutex_;
    // By keyOf, each follower with the directory as it registered it.
    std::map<std::string, std::map<Follower*, DirectoryKey>> followers_;
};

}  // namespace server
