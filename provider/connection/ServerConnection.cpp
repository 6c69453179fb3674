#include "provider/connection/ServerConnection.h"

#include "provider/TextException.h"
#include "provider/cache/DirectoryRegistry.h"
#include "provider/config/Log.h"
#include "provider/connection/ClientSocket.h"
#include "provider/connection/SocketWrapper.h"
#include "provider/dialogs/SecretText.h"

#include <algorithm>
#include <deque>

namespace {
// How often a login waiting for the project list looks whether its
// connection still stands.
constexpr std::uint32_t projectListPoll = 200;
}  // namespace

ServerConnection::ServerConnection(const ConnectionParts& parts, std::string clientVersion,
                                   std::uint32_t heartbeatInterval)
    : parts(parts),
      clientVersion(std::move(clientVersion)),
      heartbeatInterval(heartbeatInterval),
      jitter(static_cast<std::uint32_t>(SocketWrapper::now())) {}

ServerConnection::~ServerConnection() { shutdown(); }

void ServerConnection::setServer(ServerAddress address) {
    platform::Lock guard(lock);
    server = std::move(address);
}

ServerAddress ServerConnection::getServer() const {
    platform::Lock guard(lock);
    return server;
}

std::string ServerConnection::loggedInUser() const {
    platform::Lock guard(lock);
    return userName;
}

std::string ServerConnection::failureReason() const {
    platform::Lock guard(lock);
    if (abandoned) return *abandoned;
    return formatText("the connection to %s was lost", server.name.c_str());
}

std::unique_ptr<ClientRequestLogin> ServerConnection::loginRequest(const std::string& user,
                                                                  const PasswordDigest& digest) const {
    auto request = std::make_unique<ClientRequestLogin>();
    request->userName = user;
    request->passwordDigest = std::vector<std::uint8_t>(digest.begin(), digest.end());
    request->serverName = server.name;
    request->clientVersion = clientVersion;
    return request;
}

std::shared_ptr<ClientSocket> ServerConnection::connectNew(std::string& failure) {
    ServerAddress target;
    {
        platform::Lock guard(lock);
        if (shuttingDown) return nullptr;
        target = server;
        connecting =
            std::make_shared<ClientSocket>(target, parts, static_cast<SessionEvents&>(*this), heartbeatInterval);
    }
    std::shared_ptr<ClientSocket> opened = connecting;
    opened->connect(failure);
    platform::Lock guard(lock);
    connecting.reset();
    if (shuttingDown || !opened->isConnected()) return nullptr;
    opened->startThreads();
    return opened;
}

std::shared_ptr<ClientSocket> ServerConnection::open(std::string* connectFailure) {
    {
        platform::Lock guard(lock);
        if (shuttingDown || abandoned) return nullptr;
        if (current && current->isConnected()) return current;
        if (!userName.empty()) {
            hurryReconnection();
            return nullptr;
        }
    }
    platform::Lock oneAtATime(connectLock);
    std::shared_ptr<ClientSocket> broken;
    {
        platform::Lock guard(lock);
        if (current && current->isConnected()) return current;
        broken = std::move(current);
    }
    if (broken) broken->stop();  // its threads end once they see it closed
    std::string failure;
    std::shared_ptr<ClientSocket> opened = connectNew(failure);
    if (!opened) {
        if (connectFailure) *connectFailure = failure;
        return nullptr;
    }
    platform::Lock guard(lock);
    current = opened;
    return opened;
}

void ServerConnection::close() {
    std::shared_ptr<ClientSocket> closing;
    {
        platform::Lock guard(lock);
        closing = std::move(current);
    }
    if (closing) closing->stop();
}

void ServerConnection::shutdown() {
    std::shared_ptr<ClientSocket> interrupted;
    {
        platform::Lock guard(lock);
        if (shuttingDown) return;
        shuttingDown = true;
        interrupted = connecting;
    }
    if (interrupted) interrupted->closeConnection();
    wake.set();
    reconnectThread.join();
    close();
    platform::Lock guard(lock);
    wipeSecret(passwordDigest);
}

std::vector<ServerConnection::Answer> ServerConnection::exchangeAll(
    std::vector<std::unique_ptr<ClientRequestMessage>> requests, const std::function<bool()>& goOn) {
    std::vector<Answer> answers(requests.size());
    std::shared_ptr<ClientSocket> connection;
    try {
        connection = open();
    } catch (...) {
    }
    // A transaction in flight. Its completion event is set exactly once:
    // by the end's answer, or when the connection closes or refuses the begin.
    struct InFlight {
        InFlight(std::size_t index, std::int32_t number) : index(index), number(number) {}
        std::size_t index;
        std::int32_t number;
        std::size_t bytes = 0;
        platform::Event completion;
    };
    std::deque<InFlight> inFlight;  // in the order sent; a deque keeps the events where they are
    std::size_t next = 0, bytesInFlight = 0;
    const std::size_t most = window;
    while (connection && (next < requests.size() || !inFlight.empty())) {
        // What lies beyond the first window goes out only while the caller goes on.
        if (next > 0 && next < requests.size() && goOn && !goOn())
            for (; next < requests.size(); ++next) answers[next].cancelled = true;
        // All that fits in the window goes out in one write.
        std::vector<ClientSocket::Encoded> units;
        while (next < requests.size() && inFlight.size() < most && (inFlight.empty() || bytesInFlight < windowBytes)) {
            const std::size_t index = next++;
            const std::string& serverName = connection->getServerName();
            auto begin = std::make_unique<ClientRequestTransactionBegin>(transactionNumber++, serverName);
            InFlight& flight = inFlight.emplace_back(index, begin->transactionNumber.get());
            begin->waitedFor = true;
            begin->completionEvent = &flight.completion;
            std::vector<std::unique_ptr<ClientRequestMessage>> transaction;
            transaction.push_back(std::move(begin));
            transaction.push_back(std::move(requests[index]));
            transaction.push_back(std::make_unique<ClientRequestTransactionEnd>(flight.number, serverName));
            try {
                units.push_back(connection->encode(std::move(transaction)));
            } catch (const TextException& refusal) {
                answers[index].unsendable = refusal.text();
                inFlight.pop_back();
                parts.log.logMessage("Leave sendMessageAndWaitForResponse");
                continue;
            }
            flight.bytes = units.back().size();
            bytesInFlight += flight.bytes;
        }
        if (!units.empty()) connection->queue(std::move(units));
        if (inFlight.empty()) continue;
        InFlight& oldest = inFlight.front();
        oldest.completion.wait();
        Answer& answer = answers[oldest.index];
        answer.outcome = connection->takeOutcome(oldest.number, &answer.serverReason);
        bytesInFlight -= oldest.bytes;
        inFlight.pop_front();
        parts.log.logMessage("Leave sendMessageAndWaitForResponse");
    }
    if (!connection)
        for (std::size_t i = 0; i < answers.size(); ++i) parts.log.logMessage("Leave sendMessageAndWaitForResponse");
    return answers;
}

PendingRequests::Outcome ServerConnection::exchange(std::unique_ptr<ClientRequestMessage> request,
                                                    std::string* serverReason) {
    std::vector<std::unique_ptr<ClientRequestMessage>> requests;
    requests.push_back(std::move(request));
    Answer answer = std::move(exchangeAll(std::move(requests)).front());
    // A request the connection refused: the caller's own failure.
    if (answer.unsendable) throw TextException(*answer.unsendable);
    if (serverReason) *serverReason = answer.serverReason;
    return answer.outcome;
}

ServerConnection::LoginResult ServerConnection::logIn(const ServerAddress& address, const std::string& user,
                                                      const PasswordDigest& digest, std::string& failure) {
    // A connection left by an earlier, failed login may lead to another
    // server than the one chosen now; closed first, so that none of its
    // threads sees the server change under it.
    close();
    std::unique_ptr<ClientRequestLogin> request;
    {
        platform::Lock guard(lock);
        server = address;
        loginAnswerArrived = false;
        loginRefusal.reset();
        request = loginRequest(user, digest);
    }
    std::string connectFailure;
    std::shared_ptr<ClientSocket> connection = open(&connectFailure);
    if (!connection) {
        failure = connectFailure;
        return LoginResult::unreachable;
    }
    std::string serverReason;
    exchange(std::move(request), &serverReason);
    {
        platform::Lock guard(lock);
        if (!loginAnswerArrived || loginRefusal) {
            failure = loginRefusal          ? *loginRefusal
                      : serverReason.empty() ? formatText("the connection to %s was lost", server.name.c_str())
                                             : serverReason;
            return LoginResult::failed;
        }
    }
    // The project list follows the login answer on the same connection; a
    // connection that breaks first ends the wait.
    while (!projectListEvent.waitFor(projectListPoll)) {
        if (!connection->isConnected()) {
            failure = formatText("the connection to %s was lost", address.name.c_str());
            return LoginResult::failed;
        }
    }
    platform::Lock guard(lock);
    userName = user;
    passwordDigest = digest;
    // Started here, on an IDE thread: a thread made while the module loads
    // could not run before the loader lets go, and an unload would wait for it.
    if (!shuttingDown && !reconnectThread.started()) reconnectThread.start([this] { reconnectLoop(); });
    return LoginResult::loggedIn;
}

void ServerConnection::loginAnswered(bool accepted, const std::string& reason) {
    std::shared_ptr<ClientSocket> refused;
    {
        platform::Lock guard(lock);
        if (!resuming) {
            loginAnswerArrived = true;
            if (!accepted) loginRefusal = reason;
            return;
        }
        resuming = false;
        if (accepted) return;
        abandoned = formatText("%s refused the login again: %s", server.name.c_str(), reason.c_str());
        parts.log.logMessage(*abandoned);
        refused = current;
    }
    // On the receive thread: the connection closes, its threads end later.
    if (refused) refused->closeConnection();
}

void ServerConnection::projectListArrived() { projectListEvent.set(); }

void ServerConnection::connectionClosed() { wake.set(); }

bool ServerConnection::needsReconnection() const {
    return !shuttingDown && !userName.empty() && !abandoned && !(current && current->isConnected());
}

void ServerConnection::hurryReconnection() {
    std::int64_t now = SocketWrapper::now();
    if (lastAttempt != 0 && now - lastAttempt < firstPause) return;
    nextAttempt = now;
    hurried = true;
    wake.set();
}

void ServerConnection::reconnectLoop() {
    for (;;) {
        std::uint32_t wait = platform::Event::infinite;
        bool due = false;
        {
            platform::Lock guard(lock);
            if (shuttingDown) return;
            if (needsReconnection()) {
                std::int64_t now = SocketWrapper::now();
                if (nextAttempt == 0) {
                    // Spread over the second half of the pause, so that the
                    // clients of a restarted server do not all come at once.
                    std::uniform_int_distribution<std::uint32_t> spread(pause / 2, pause);
                    nextAttempt = now + spread(jitter);
                }
                due = now >= nextAttempt;
                wait = due ? 0 : static_cast<std::uint32_t>(nextAttempt - now);
            } else {
                nextAttempt = 0;
            }
        }
        if (due)
            reconnect();
        else
            wake.waitFor(wait);
    }
}

// On the reconnection thread: the broken connection's threads are ended
// here, never on one of its own.
void ServerConnection::reconnect() {
    std::shared_ptr<ClientSocket> broken;
    {
        platform::Lock guard(lock);
        broken = std::move(current);
        lastAttempt = SocketWrapper::now();
    }
    if (broken) broken->stop();
    std::string failure;
    std::shared_ptr<ClientSocket> opened = connectNew(failure);
    platform::Lock guard(lock);
    nextAttempt = 0;
    if (!opened) {
        if (!shuttingDown)
            parts.log.logMessage(formatText("Reconnection to %s failed: %s", server.name.c_str(), failure.c_str()));
        // An attempt an IDE call asked for is one more, not one of the schedule.
        if (!hurried) pause = std::min(pause * 2, longestPause);
        hurried = false;
        return;
    }
    hurried = false;
    // Ahead of anything an IDE thread sends on it: the login, then every
    // directory, whose listings replace the caches' records.
    resuming = true;
    opened->queueMessage(loginRequest(userName, passwordDigest));
    for (auto& request : parts.directories.registerRequests()) opened->queueMessage(std::move(request));
    current = opened;
    pause = firstPause;
    parts.log.logMessage(formatText("Reconnected to %s", server.name.c_str()));
}
