#include "provider/connection/ClientSocket.h"

#include "provider/config/Log.h"
#include "provider/entry/ProviderApp.h"

#include <chrono>

namespace {

constexpr std::int32_t heartBeatRequest = ClientRequestHeartBeat::messageType;
constexpr std::int32_t heartBeatResponse = ServerResponseHeartBeat::messageType;
constexpr std::uint32_t sendPollInterval = 1000;

void logLine(const std::string& text) { ProviderApp::instance().logMessage(text); }

std::int64_t nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ClientSocket::ClientSocket(std::string serverAddress, int serverPort, std::uint32_t heartbeatInterval)
    : serverAddress(std::move(serverAddress)),
      serverPort(serverPort),
      heartbeatInterval(heartbeatInterval),
      responseFactory([](const std::string& text) { logLine(text); }) {}

ClientSocket::~ClientSocket() {
    closeConnection();
    sendThread.join();
    receiveThread.join();
    heartbeatStop.set();
    heartbeatThread.join();
}

void ClientSocket::connect() {
    logLine(formatText("ClientSocket::connect() called on thread: %ld", platform::Thread::currentId()));
    try {
        socket = std::make_unique<SocketWrapper>(this);
        if (!socket->connect(serverAddress, serverPort)) return;
        reader = std::make_unique<ByteReader>(*socket, &ProviderApp::instance().getLabelTable());
        lastArrival = nowMilliseconds();
        connected = true;
    } catch (const SocketWrapperException& failure) {
        logLine(formatText("Caught SocketWrapperException in ClientSocket::connect(): Error code: %d Error message: %s",
                           failure.getErrorCode(), failure.getErrorMessage().c_str()));
    } catch (...) {
        logLine("Caught unknown exception in ClientSocket::connect()");
    }
}

void ClientSocket::startThreads() {
    sendThread.start([this] {
        sendLoop();
        logLine("Socket send thread is exiting");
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
    queueMessage(std::make_unique<ClientRequestStop>());
    sendThread.join();
    receiveThread.join();
    heartbeatStop.set();
    heartbeatThread.join();
}

bool ClientSocket::queueMessage(std::unique_ptr<ClientRequestMessage> request) {
    std::vector<std::unique_ptr<ClientRequestMessage>> requests;
    requests.push_back(std::move(request));
    queueMessages(std::move(requests));
    return true;
}

void ClientSocket::queueMessages(std::vector<std::unique_ptr<ClientRequestMessage>> requests) {
    {
        platform::Lock guard(queueLock);
        if (connected) {
            for (auto& request : requests) sendQueue.push_back(std::move(request));
            requests.clear();
        }
    }
    for (auto& request : requests) releaseUnsent(*request);
    sendWakeEvent.set();
}

void ClientSocket::releaseUnsent(ClientRequestMessage& request) {
    if (request.getMessageType() != ClientRequestTransactionBegin::messageType) return;
    auto& begin = static_cast<ClientRequestTransactionBegin&>(request);
    if (begin.waitedFor && begin.completionEvent) begin.completionEvent->set();
}

bool ClientSocket::admitMessage(ClientRequestMessage& request) {
    std::int32_t type = request.getMessageType();
    if (type != heartBeatRequest) logLine(formatText("ClientSocket::sendMessage() message type: %d", type));
    if (type == ClientRequestTransactionBegin::messageType) {
        auto& begin = static_cast<ClientRequestTransactionBegin&>(request);
        if (begin.waitedFor) {
            // Registered before the first byte leaves, so the answer can never
            // come first; under the lock that closing takes, so a close either
            // sees the registration (and wakes the caller) or this sees the close.
            platform::Lock guard(transactionLock);
            if (!connected) return false;
            waitingTransactions[begin.transactionNumber.get()] = begin.completionEvent;
            return true;
        }
    }
    return connected;
}

// One write for all that was queued: the client's socket delays a small
// write while an earlier one is unacknowledged, and a server that answers
// only a transaction's end acknowledges its begin late, so a transaction
// written in three pieces waits for that acknowledgement on every exchange.
bool ClientSocket::sendBatch(std::deque<std::unique_ptr<ClientRequestMessage>>& batch) {
    std::vector<std::uint8_t> bytes;
    bool stopped = false;
    while (!batch.empty() && !stopped) {
        std::unique_ptr<ClientRequestMessage> request = std::move(batch.front());
        batch.pop_front();
        if (request->getMessageType() == ClientRequestStop::messageType) {
            stopped = true;
        } else if (admitMessage(*request)) {
            std::vector<std::uint8_t> encoded = encodeMessage(*request);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        } else {
            releaseUnsent(*request);
        }
    }
    if (!bytes.empty()) socket->sendAll(bytes.data(), bytes.size());
    if (stopped) closeConnection();
    return !stopped;
}

void ClientSocket::sendLoop() {
    std::deque<std::unique_ptr<ClientRequestMessage>> batch;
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
    for (auto& request : batch) releaseUnsent(*request);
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
    std::unique_ptr<ServerResponseMessage> response = responseFactory.createResponse(*reader);
    if (!response) return false;  // an unknown type code: the stream is lost
    lastArrival = nowMilliseconds();
    std::int32_t type = response->getMessageType();
    if (type != heartBeatResponse) logLine(formatText("Before handle message type: %d", type));
    handleResponseMessage(*response);
    if (type != heartBeatResponse) logLine(formatText("\tAfter handle message type: %d", type));
    return connected;
}

void ClientSocket::heartbeatLoop() {
    try {
        while (!heartbeatStop.waitFor(heartbeatInterval) && connected) {
            if (serverIsSilent()) {
                closeConnection();
                return;
            }
            auto heartbeat = std::make_unique<ClientRequestHeartBeat>();
            heartbeat->serverName = ProviderApp::instance().getServerName();
            ++unansweredHeartbeats;
            queueMessage(std::move(heartbeat));
        }
    } catch (...) {
        closeConnection();
    }
}

bool ClientSocket::serverIsSilent() const {
    bool awaited = unansweredHeartbeats > 0;
    if (!awaited) {
        platform::Lock guard(transactionLock);
        awaited = !waitingTransactions.empty();
    }
    return awaited &&
           nowMilliseconds() - lastArrival >= static_cast<std::int64_t>(silentIntervalsBeforeClose) * heartbeatInterval;
}

void ClientSocket::closeConnection() {
    {
        platform::Lock guard(transactionLock);
        if (!connected.exchange(false)) return;
        for (auto& [number, event] : waitingTransactions) event->set();
        waitingTransactions.clear();
    }
    socket->close();
    std::deque<std::unique_ptr<ClientRequestMessage>> unsent;
    {
        platform::Lock guard(queueLock);
        unsent.swap(sendQueue);
    }
    for (auto& request : unsent) releaseUnsent(*request);
    sendWakeEvent.set();
    heartbeatStop.set();
}

void ClientSocket::wakeTransaction(std::int32_t transactionNumber) {
    platform::Lock guard(transactionLock);
    auto found = waitingTransactions.find(transactionNumber);
    if (found == waitingTransactions.end()) return;
    found->second->set();
    waitingTransactions.erase(found);
}
