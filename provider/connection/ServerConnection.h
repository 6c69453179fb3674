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

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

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

    // Sends the request inside a transaction and waits until the server's
    // every answer to it has been handled. Returns at once without a
    // connection, and as soon as the connection breaks: the outcome tells
    // which, and failureReason() why. A request that cannot be encoded
    // throws TextException naming the protocol's bound. serverReason, when
    // given, receives the text of the error the server sent inside the
    // transaction, empty without one.
    PendingRequests::Outcome exchange(std::unique_ptr<ClientRequestMessage> request,
                                      std::string* serverReason = nullptr);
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
