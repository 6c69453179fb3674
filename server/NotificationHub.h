// Who follows which directory, and the notifications of committed changes.
// Directories are matched ignoring letter case (code page 1252), as Windows
// clients see their folders; each follower is told of a change with the
// spelling it registered.
//
// publish runs as the store's change observer: under the store's lock, once
// per change, in commit order. So every follower receives the notifications
// in commit order, and the client whose request made the change has its
// notification queued right before that request's answer.
//
// Once the commit is durable, a few sender threads of the hub write the
// notification to the followers, each to a share of them, rather than
// waking a thread of every follower: on a machine of few cores, many
// threads woken at once wait for each other.
#pragma once

#include "server/Model.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

class Store;

class Follower {
public:
    // Queues the notification, to be sent once `after` is durable. Must not
    // block: a follower that cannot take the message drops itself.
    virtual void notify(const SharedBytes& notification, CommitNumber after) = 0;
    // Sends what was queued, durable by `durable`, as far as the socket takes
    // it at once; the follower's own thread sends the rest.
    virtual void sendDurable(CommitNumber durable) = 0;

protected:
    ~Follower() = default;
};

class NotificationHub {
public:
    // Its senders wait for the store's commits to be durable.
    explicit NotificationHub(Store& store);
    ~NotificationHub();
    NotificationHub(const NotificationHub&) = delete;
    NotificationHub& operator=(const NotificationHub&) = delete;

    void follow(const DirectoryKey& directory, Follower& follower);
    // After it returns, the follower hears of nothing more and no sender
    // touches it.
    void forget(Follower& follower);
    void publish(const ArchiveChange& change, CommitNumber after);

private:
    static constexpr unsigned kMostSenders = 8;

    struct Sender {
        std::vector<Follower*> waiting, taken;  // a forgotten one is null
        CommitNumber after = 0;                 // of the newest that waits
        Follower* busy = nullptr;               // being sent to
        std::condition_variable work;
        std::thread thread;
    };

    void send(Sender& sender);
    void stopSenders();

    Store& store_;
    std::mutex mutex_;
    // By keyOf, each follower with the directory as it registered it.
    std::map<std::string, std::map<Follower*, DirectoryKey>> followers_;
    std::mutex sendersMutex_;  // after mutex_ when both are held
    std::condition_variable sentOne_;
    bool stopping_ = false;
    std::vector<Sender> senders_;
};

}  // namespace server
