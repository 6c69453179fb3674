// The provider's link to its server across broken connections.
//
// Before a login an exchange opens a connection when it needs one. The
// login keeps its session (user and password digest, in memory only); from
// then on a connection that breaks is opened again in the background, after
// a pause growing from 1 s to 30 s with jitter, and the session logs in
// again and registers every directory again, whose listings replace the
// caches' records. Meanwhile an exchange fails at once with the reason. A
// re-login the server refuses ends the attempts for good.
#pragma once

#include "platform/sync.h"
#include "protocol/Requests.h"
#include "provider/connection/ConnectionParts.h"
#include "provider/connection/PendingRequests.h"
#include "provider/dialogs/LoginDialog.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

class ClientSocket;

class ServerConnection final : private SessionEvents {
public:
    // clientVersion: what the login request announces.
    ServerConnection(const ConnectionParts& parts, std::string clientVersion, std::uint32_t heartbeatInterval);
    ~ServerConnection();  // shutdown()
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // The server the next connection goes to, before a login.
    void setServer(ServerAddress server);
    ServerAddress getServer() const;
    void setHeartbeatInterval(std::uint32_t milliseconds) { heartbeatInterval = milliseconds; }

    // Connects (closing any connection left by an earlier attempt), logs in
    // and waits for the server's project list. Once logged in the session is
    // kept; otherwise failure holds the cause in words.
    enum class LoginResult { loggedIn, unreachable, failed };
    LoginResult logIn(const ServerAddress& server, const std::string& userName, const PasswordDigest& digest,
               std::string& failure);
    // The user logged in as; empty before the login.
    std::string loggedInUser() const override;

    // What became of one request of an exchange: its outcome, the text of
    // the error the server sent inside its transaction (empty without one),
    // and, for a request that could not be encoded, the protocol's bound it
    // broke (it was never sent).
    struct Answer {
        PendingRequests::Outcome outcome = PendingRequests::Outcome::lost;
        std::string serverReason;
        std::optional<std::string> unsendable;
        bool cancelled = false;  // never sent: the caller stopped the exchange first
    };
    // Sends each request inside a transaction of its own and waits until the
    // server's every answer to all of them has been handled. The requests
    // go out together, as many at a time as the bound on what is in flight
    // allows, so that the call costs one round trip rather than one each;
    // the answers are in the order of the requests. Returns at once without
    // a connection, and as soon as the connection breaks: the outcomes tell
    // which, and failureReason() why. goOn, when given, is asked before
    // more requests go out than the first window held: false sends no more.
    std::vector<Answer> exchangeAll(std::vector<std::unique_ptr<ClientRequestMessage>> requests,
                                    const std::function<bool()>& goOn = {});
    // One request's exchange. A request that cannot be encoded throws
    // TextException naming the bound. serverReason, when given, receives the
    // server's error text.
    PendingRequests::Outcome exchange(std::unique_ptr<ClientRequestMessage> request,
                                      std::string* serverReason = nullptr);
    // What may be in flight at once: a window covers an IDE's large call
    // (a thousand files) in one round trip, and a few round trips' worth of
    // a fast link's bytes; more would only hold check-in contents in memory
    // twice, once as requests and once queued. One request beyond the byte
    // bound still goes out when nothing else is in flight.
    static constexpr std::size_t defaultWindow = 1024;
    static constexpr std::size_t windowBytes = 4 * 1024 * 1024;
    // Transactions in flight at most, at least 1 (which sends one request
    // after the other, each waited for).
    void setWindow(std::size_t transactions) { window = std::max<std::size_t>(transactions, 1); }
    // Why an exchange found no connection or lost it: "the connection to
    // <server> was lost", or the server's refusal of the re-login.
    std::string failureReason() const;

    // The open connection: before a login one is opened when there is none
    // (IDE threads only; it may wait for a connect and for the threads of a
    // broken connection to end); afterwards none while it is down. connectFailure,
    // when given, receives the cause of a connect that failed.
    std::shared_ptr<ClientSocket> open(std::string* connectFailure = nullptr);
    // Ends the connection, if there is one: what is queued is still sent.
    // After the login the background opens it again.
    void close();
    // Unloading: stops the attempts at once (a connect under way too) and
    // ends the connection; nothing opens one afterwards.
    void shutdown();

    static constexpr std::uint32_t firstPause = 1000;
    static constexpr std::uint32_t longestPause = 30000;

private:
    void loginAnswered(bool accepted, const std::string& reason) override;
    void projectListArrived() override;
    void connectionClosed() override;

    // Under lock: a session is kept and its connection is not up.
    bool needsReconnection() const;
    // Under lock.
    std::unique_ptr<ClientRequestLogin> loginRequest(const std::string& user, const PasswordDigest& digest) const;
    // A new connection to the server, connected or with the cause why not;
    // shutdown() closes it while it connects.
    std::shared_ptr<ClientSocket> connectNew(std::string& failure);
    void reconnectLoop();
    void reconnect();
    // IDE threads while the connection is down: the next attempt now,
    // unless one was made within the first pause.
    void hurryReconnection();

    const ConnectionParts parts;
    const std::string clientVersion;
    std::atomic<std::uint32_t> heartbeatInterval;
    std::atomic<std::int32_t> transactionNumber{0};
    std::atomic<std::size_t> window{defaultWindow};

    mutable platform::CriticalSection lock;
    ServerAddress server;
    std::string userName;         // the kept session: empty until the login succeeded
    PasswordDigest passwordDigest{};  // in memory only, for logging in again
    std::shared_ptr<ClientSocket> current;
    std::shared_ptr<ClientSocket> connecting;  // a connect under way, for shutdown() to end
    std::optional<std::string> loginRefusal;   // the last login answer's, when refused
    bool loginAnswerArrived = false;
    bool resuming = false;                     // a re-login awaits its answer
    std::optional<std::string> abandoned;      // why the attempts ended
    bool shuttingDown = false;
    std::uint32_t pause = firstPause;
    std::int64_t nextAttempt = 0;  // steady milliseconds; 0: none scheduled
    std::int64_t lastAttempt = 0;
    bool hurried = false;  // the next attempt is one an IDE call asked for
    std::minstd_rand jitter;

    platform::CriticalSection connectLock;  // IDE threads opening before the login, one at a time
    platform::Event projectListEvent;
    platform::Event wake;  // the reconnection thread looks at the state again
    platform::Thread reconnectThread;
};
