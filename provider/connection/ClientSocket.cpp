#include "provider/connection/ClientSocket.h"

#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/dialogs/SecretText.h"
#include "provider/cache/LabelTable.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::int32_t heartBeatRequest = ClientRequestHeartBeat::messageType;
constexpr std::int32_t heartBeatResponse = ServerResponseHeartBeat::messageType;
constexpr std::uint32_t sendPollInterval = 1000;

}  // namespace

ClientSocket::Outgoing::~Outgoing() {
    if (secret) wipeSecret(bytes);
}

ClientSocket::ClientSocket(ServerAddress server, const ConnectionParts& parts, SessionEvents& session,
                           std::uint32_t heartbeatInterval)
    : server(std::move(server)),
      parts(parts),
      session(session),
      heartbeatInterval(heartbeatInterval),
      socket(std::make_unique<SocketWrapper>(this)),
      responseFactory([this](const std::string& text) { logLine(text); }) {}

ClientSocket::~ClientSocket() {
    closeConnection();
    sendThread.join();
    receiveThread.join();
    heartbeatThread.join();
}

void ClientSocket::logLine(const std::string& text) const { parts.log.logMessage(text); }

void ClientSocket::connect(std::string& failure) {
    logLine(formatText("ClientSocket::connect() called on thread: %ld", platform::Thread::currentId()));
    try {
        socket->connect(server.address, server.port);
        reader = std::make_unique<ByteReader>(*socket, &parts.labels);
        platform::Lock guard(transactionLock);  // against a close that came meanwhile
        if (closed) {
            failure = "the connection was closed while it opened";
            return;
        }
        connected = true;
        return;
    } catch (const SocketWrapperException& error) {
        logLine(formatText("Caught SocketWrapperException in ClientSocket::connect(): Error code: %d Error message: %s",
                           error.getErrorCode(), error.getErrorMessage().c_str()));
        failure = error.getCause().empty() ? error.getErrorMessage() : error.getCause();
    } catch (...) {
        logLine("Caught unknown exception in ClientSocket::connect()");
        failure = "the connection could not be opened";
    }
}

void ClientSocket::startThreads() {
    sendThread.start([this] {
        sendLoop();
        logLine("Socket send thread is exiting");
        sendThreadDone.set();
    });
    receiveThread.start([this] {
        receiveLoop();
        logLine("Socket receive thread is exiting");
    });
    heartbeatThread.start([this] {
        heartbeatLoop();
        logLine("HeartBeat thread is exiting");
    });
}

void ClientSocket::stop() {
    if (!sendThread.started()) return;
    std::vector<Outgoing> stopRequest(1);
    stopRequest[0].type = ClientRequestStop::messageType;
    enqueue(std::move(stopRequest));
    // A server that reads nothing would hold the send thread in its write
    // for ever: after the grace the connection is cut, which ends the write.
    if (!sendThreadDone.waitFor(std::min(stopGrace, heartbeatInterval))) closeConnection();
    sendThread.join();
    receiveThread.join();
    heartbeatThread.join();
}

ClientSocket::Outgoing ClientSocket::encodeOne(const ClientRequestMessage& request) const {
    Outgoing message;
    message.type = request.getMessageType();
    message.secret = message.type == ClientRequestLogin::messageType;  // the password digest
    try {
        message.bytes = message.secret ? encodeMessageExactly(request) : encodeMessage(request);
    } catch (const std::length_error& refusal) {
        logLine(formatText("ClientSocket::queueMessage() refused message type: %d: %s", message.type, refusal.what()));
        throw TextException(refusal.what());
    }
    if (message.type == ClientRequestTransactionBegin::messageType) {
        const auto& begin = static_cast<const ClientRequestTransactionBegin&>(request);
        if (begin.waitedFor) {
            message.transactionNumber = begin.transactionNumber.get();
            message.completion = begin.completionEvent;
        }
    }
    return message;
}

void ClientSocket::queueMessage(std::unique_ptr<ClientRequestMessage> request) {
    std::vector<std::unique_ptr<ClientRequestMessage>> requests;
    requests.push_back(std::move(request));
    queueMessages(std::move(requests));
}

void ClientSocket::queueMessages(std::vector<std::unique_ptr<ClientRequestMessage>> requests) {
    std::vector<Encoded> unit;
    unit.push_back(encode(std::move(requests)));
    queue(std::move(unit));
}

// Encoded here, on the caller's thread: a request that cannot be encoded
// fails its own caller, never the connection that others share.
ClientSocket::Encoded ClientSocket::encode(std::vector<std::unique_ptr<ClientRequestMessage>> requests) {
    Encoded unit;
    unit.messages.reserve(requests.size());
    for (const auto& request : requests) {
        unit.messages.push_back(encodeOne(*request));
        unit.bytes += unit.messages.back().bytes.size();
    }
    // Each request belongs to the waited-for transaction begun before it.
    const Outgoing* begun = nullptr;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Outgoing& message = unit.messages[i];
        if (message.completion)
            begun = &message;
        else if (begun && message.type != ClientRequestTransactionEnd::messageType)
            pending.add(begun->transactionNumber, *requests[i]);
    }
    return unit;  // the encoded bytes are the one copy kept
}

void ClientSocket::queue(std::vector<Encoded> units) {
    std::vector<Outgoing> messages;
    for (Encoded& unit : units)
        for (Outgoing& message : unit.messages) messages.push_back(std::move(message));
    enqueue(std::move(messages));
}

void ClientSocket::enqueue(std::vector<Outgoing> messages) {
    {
        platform::Lock guard(queueLock);
        if (connected) {
            for (auto& message : messages) sendQueue.push_back(std::move(message));
            messages.clear();
        }
    }
    for (const auto& message : messages) releaseUnsent(message);
    sendWakeEvent.set();
}

void ClientSocket::releaseUnsent(const Outgoing& message) {
    if (message.completion) message.completion->set();
}

bool ClientSocket::admitMessage(const Outgoing& message) {
    if (message.type != heartBeatRequest)
        logLine(formatText("ClientSocket::sendMessage() message type: %d", message.type));
    if (!message.completion) return connected;
    // Registered before the first byte leaves, so the answer can never come
    // first; under the lock that closing takes, so a close either sees the
    // registration (and wakes the caller) or this sees the close.
    platform::Lock guard(transactionLock);
    if (!connected) return false;
    waitingTransactions[message.transactionNumber] = message.completion;
    return true;
}

// One write for all that was queued: the client's socket delays a small
// write while an earlier one is unacknowledged, and a server that answers
// only a transaction's end acknowledges its begin late, so a transaction
// written in three pieces waits for that acknowledgement on every exchange.
bool ClientSocket::sendBatch(std::deque<Outgoing>& batch) {
    // What is taken leaves the batch before the write: should the write fail,
    // the batch holds only what was never admitted, whose callers are woken.
    std::vector<Outgoing> admitted;
    std::size_t taken = 0;
    bool stopped = false;
    for (; taken < batch.size() && !stopped; ++taken) {
        Outgoing& message = batch[taken];
        if (message.type == ClientRequestStop::messageType)
            stopped = true;
        else if (admitMessage(message))
            admitted.push_back(std::move(message));
        else
            releaseUnsent(message);
    }
    batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(taken));
    std::vector<std::span<const std::uint8_t>> parts;
    for (const Outgoing& message : admitted) parts.emplace_back(message.bytes);
    if (!parts.empty()) socket->sendAll(std::move(parts));
    if (stopped) closeConnection();
    return !stopped;
}

void ClientSocket::sendLoop() {
    std::deque<Outgoing> batch;
    try {
        while (connected) {
            {
                platform::Lock guard(queueLock);
                batch.swap(sendQueue);
            }
            if (batch.empty()) {
                sendWakeEvent.waitFor(sendPollInterval);
                continue;
            }
            if (!sendBatch(batch)) break;
        }
    } catch (...) {
        // A failed write leaves the stream at an unknown place: nobody may
        // use it again, and whoever waits for an answer must be woken.
        closeConnection();
    }
    // Behind the stop request or a failed write: never sent.
    for (const auto& message : batch) releaseUnsent(message);
}

void ClientSocket::receiveLoop() {
    try {
        while (connected && receiveResponse()) {
        }
    } catch (...) {
    }
    closeConnection();
}

bool ClientSocket::receiveResponse() {
    platform::Lock guard(receiveLock);
    RevisionStream revision(*this);
    std::unique_ptr<ServerResponseMessage> response = responseFactory.createResponse(
        *reader, [&revision](ServerResponseMessage& message) { return revision.choose(message); });
    if (!response) return false;  // an unknown type code: the stream is lost
    std::int32_t type = response->getMessageType();
    if (type != heartBeatResponse) logLine(formatText("Before handle message type: %d", type));
    handleResponseMessage(*response, revision.take());
    if (type != heartBeatResponse) logLine(formatText("\tAfter handle message type: %d", type));
    return connected;
}

// Wakes for each heartbeat and at the moment the server would have been
// silent too long, so the close comes at that bound, not up to an interval
// later.
void ClientSocket::heartbeatLoop() {
    const std::int64_t silenceBound = static_cast<std::int64_t>(silentIntervalsBeforeClose) * heartbeatInterval;
    std::int64_t nextHeartbeat = SocketWrapper::now() + heartbeatInterval;
    try {
        while (connected) {
            std::int64_t current = SocketWrapper::now();
            std::int64_t silentAt = socket->getLastActivity() + silenceBound;
            if (current >= silentAt && answerAwaited()) {
                closeConnection();
                return;
            }
            if (current >= nextHeartbeat) {
                auto heartbeat = std::make_unique<ClientRequestHeartBeat>();
                heartbeat->serverName = server.name;
                ++unansweredHeartbeats;
                queueMessage(std::move(heartbeat));
                nextHeartbeat = current + heartbeatInterval;
                continue;
            }
            std::int64_t wake = silentAt > current ? std::min(nextHeartbeat, silentAt) : nextHeartbeat;
            if (heartbeatStop.waitFor(static_cast<std::uint32_t>(wake - current))) return;
        }
    } catch (...) {
        closeConnection();
    }
}

bool ClientSocket::answerAwaited() const {
    if (unansweredHeartbeats > 0) return true;
    platform::Lock guard(transactionLock);
    return !waitingTransactions.empty();
}

void ClientSocket::closeConnection() {
    std::unordered_map<std::int32_t, platform::Event*> waking;
    {
        platform::Lock guard(transactionLock);
        socket->close();  // also a connect still under way
        if (closed.exchange(true)) return;
        connected = false;
        waking.swap(waitingTransactions);
    }
    pending.loseAll();
    for (auto& [number, event] : waking) event->set();
    std::deque<Outgoing> unsent;
    {
        platform::Lock guard(queueLock);
        unsent.swap(sendQueue);
    }
    for (const auto& message : unsent) releaseUnsent(message);
    sendWakeEvent.set();
    heartbeatStop.set();
    session.connectionClosed();
}

void ClientSocket::wakeTransaction(std::int32_t transactionNumber) {
    pending.end(transactionNumber);  // before the caller can look
    platform::Lock guard(transactionLock);
    auto found = waitingTransactions.find(transactionNumber);
    if (found == waitingTransactions.end()) return;
    found->second->set();
    waitingTransactions.erase(found);
}
