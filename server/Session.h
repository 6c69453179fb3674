// One client's conversation: each request it sends, answered in order. It
// touches no socket: requests come in through handle, whole answers go out
// through the outbox.
//
// Until a login succeeds only the login is answered, inside its transaction
// begin and end. A connection has three tries, each checked only when it
// was sent after the answer to the one before, and slowed when the user
// name or the connection had refusals (LoginThrottle). After a login every request acts for the
// logged-in user, never for a user a request names, and a refused one is
// answered with a 13020 error naming the reason, ahead of the transaction
// end that follows it.
#pragma once

#include "protocol/Requests.h"
#include "server/LoginThrottle.h"
#include "server/NotificationHub.h"
#include "server/Store.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>

namespace server {

// What the sessions of a server share.
struct Services {
    Store& store;
    NotificationHub& hub;
    LoginThrottle& logins;
    std::string serverName;
    std::size_t maxContentBytes;
};

class Outbox {
public:
    // An answer's parts, back to back, to be sent once `after` is durable.
    virtual void send(std::span<const MessagePart> parts, CommitNumber after) = 0;
    // An answer that tells of no commit.
    void send(const WireMessage& message);

protected:
    ~Outbox() = default;
};

// The connection as its session knows it, beside its outbox and follower.
class Peer {
public:
    // Whether the request just read had wholly arrived before the last call
    // of loginAnswered: sent without waiting for that answer.
    virtual bool sentBeforeLoginAnswer() const = 0;
    virtual void loginAnswered() = 0;
    // Waits, less when the connection ends first.
    virtual void pause(std::chrono::milliseconds duration) = 0;

protected:
    ~Peer() = default;
};

class Session {
public:
    // The session is over: what it answered is still sent, then the
    // connection closes. The text says why.
    class Closing : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr int kMostRefusedLogins = 3;
    // Folders one connection may follow: a provider follows those it shows.
    static constexpr std::size_t kMostFollowed = 4096;

    // `follower` receives the notifications of the directories this client
    // registers for; `name` opens the session's log lines.
    Session(const Services& services, Follower& follower, Outbox& outbox, Peer& peer, std::string name);

    // May take the request's contents.
    void handle(ClientRequestMessage& request);
    const std::string& name() const { return name_; }
    bool loggedIn() const { return user_.has_value(); }
    // The logged-in user's name, empty before a login; from any thread.
    std::string user() const;

private:
    template <class Request>
    void perform(ClientRequestMessage& message, void (Session::*operation)(Request&));
    void refuse(const DirectoryKey& directory, int requestType, const std::string& reason);
    // The request's content, refused when it is larger than the server takes.
    Bytes contentOf(WireByteArray& content, const std::string& shortWorkfileName) const;
    // The answer, encoded now (or its parts), handed to the outbox when the
    // store says.
    Delivery encoded(const WireMessage& response);
    Delivery delivering(std::vector<MessagePart> parts);

    void login(const ClientRequestLogin& request);
    void listProjects(ClientRequestListProjects& request);
    void heartBeat(ClientRequestHeartBeat& request);
    void registerListener(ClientRequestRegisterClientListener& request);
    void getRevision(ClientRequestGetRevision& request);
    void getLogfileInfo(ClientRequestGetLogfileInfo& request);
    void createArchive(ClientRequestCreateArchive& request);
    void lock(ClientRequestLock& request);
    void checkIn(ClientRequestCheckIn& request);
    void unlock(ClientRequestUnlock& request);
    void setObsolete(ClientRequestSetObsolete& request);
    void rename(ClientRequestRename& request);

    Store& store_;
    NotificationHub& hub_;
    LoginThrottle& logins_;
    Follower& follower_;
    Outbox& outbox_;
    Peer& peer_;
    const std::string serverName_;
    const std::size_t maxContentBytes_;
    std::string name_;
    std::optional<std::string> user_;  // set once, by the reader thread, under userMutex_
    mutable std::mutex userMutex_;
    int refusedLogins_ = 0;
    std::set<std::string> followed_;  // the directories registered for
};

}  // namespace server
