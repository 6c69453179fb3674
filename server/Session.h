// One client's conversation: each request it sends, answered in order. It
// touches no socket: requests come in through handle, whole answers go out
// through the outbox.
//
// Until a login succeeds only the login is answered, inside its transaction
// begin and end. After it every request acts for the logged-in user, never
// for a user a request names, and a refused one is answered with a 13020
// error naming the reason, ahead of the transaction end that follows it.
#pragma once

#include "protocol/Requests.h"
#include "server/NotificationHub.h"
#include "server/Store.h"

#include <optional>
#include <span>
#include <string>

namespace server {

class Outbox {
public:
    // An answer's parts, back to back, to be sent once `after` is durable.
    virtual void send(std::span<const SharedBytes> parts, CommitNumber after) = 0;
    // An answer that tells of no commit.
    void send(const WireMessage& message);

protected:
    ~Outbox() = default;
};

class Session {
public:
    // `follower` receives the notifications of the directories this client
    // registers for; `name` opens the session's log lines.
    Session(Store& store, NotificationHub& hub, Follower& follower, Outbox& outbox, std::string serverName,
            std::string name);

    // May take the request's contents.
    void handle(ClientRequestMessage& request);
    const std::string& name() const { return name_; }
    bool loggedIn() const { return user_.has_value(); }

private:
    template <class Request>
    void perform(ClientRequestMessage& message, void (Session::*operation)(Request&));
    void refuse(const DirectoryKey& directory, int requestType, const std::string& reason);
    // The answer, encoded now, handed to the outbox when the store says.
    Delivery encoded(const WireMessage& response);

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
    Follower& follower_;
    Outbox& outbox_;
    const std::string serverName_;
    std::string name_;
    std::optional<std::string> user_;
};

}  // namespace server
