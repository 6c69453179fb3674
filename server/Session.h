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
#include <string>

namespace server {

class Outbox {
public:
    virtual void send(const WireMessage& message) = 0;

protected:
    ~Outbox() = default;
};

class Session {
public:
    // `follower` receives the notifications of the directories this client
    // registers for; `name` opens the session's log lines.
    Session(Store& store, NotificationHub& hub, Follower& follower, Outbox& outbox, std::string serverName,
            std::string name);

    void handle(const ClientRequestMessage& request);
    const std::string& name() const { return name_; }

private:
    template <class Request>
    void perform(const ClientRequestMessage& message, void (Session::*operation)(const Request&));
    void refuse(const DirectoryKey& directory, int requestType, const std::string& reason);

    void login(const ClientRequestLogin& request);
    void listProjects(const ClientRequestListProjects& request);
    void heartBeat(const ClientRequestHeartBeat& request);
    void registerListener(const ClientRequestRegisterClientListener& request);
    void getRevision(const ClientRequestGetRevision& request);
    void getLogfileInfo(const ClientRequestGetLogfileInfo& request);
    void createArchive(const ClientRequestCreateArchive& request);
    void lock(const ClientRequestLock& request);
    void checkIn(const ClientRequestCheckIn& request);
    void unlock(const ClientRequestUnlock& request);
    void setObsolete(const ClientRequestSetObsolete& request);
    void rename(const ClientRequestRename& request);

    Store& store_;
    NotificationHub& hub_;
    Follower& follower_;
    Outbox& outbox_;
    const std::string serverName_;
    std::string name_;
    std::optional<std::string> user_;
};

}  // namespace server
