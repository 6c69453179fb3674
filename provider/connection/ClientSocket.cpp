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
        sendThreadDone.set();
    });
    receiveThread.start([this] {
        receiveLoop();
        logLine("Socket receive thread is exiting");
        receiveThreadDone.set();
    });
    heartbeatThread.start([this] {
        heartbeatLoop();
        logLine("HeartBeat thread is exiting");
    });
}

void ClientSocket::stop() {
    if (!sendThread.started()) return;
    queueMessage(std::make_unique<ClientRequestStop>());
    platform::Event::waitForBoth(sendThreadDone, receiveThreadDone);
    heartbeatStop.set();
    sendThread.join();
    receiveThread.join();
    heartbeatThread.join();
}

bool ClientSocket::queueMessage(std::unique_ptr<ClientRequestMessage> request) {
    {
        platform::Lock guard(queueLock);
        if (connected) {
            sendQueue.push_back(std::move(request));
            request = nullptr;
        }
    }
    if (request) releaseUnsent(*request);
    sendWakeEvent.set();
    return true;
}

void ClientSocket::releaseUnsent(ClientRequestMessage& request) {
    if (request.getMessageType() != ClientRequestTransactionBegin::messageType) return;
    auto& begin = static_cast<ClientRequestTransactionBegin&>(request);
    if (begin.waitedFor && begin.completionEvent) begin.completionEvent->set();
}

bool ClientSocket::sendMessage(ClientRequestMessage& request) {
    std::int32_t type = request.getMessageType();
    if (type != heartBeatRequest) logLine(formatText("ClientSocket::sendMessage() message type: %d", type));
    if (type == ClientRequestTransactionBegin::messageType) {
        auto& begin = static_cast<ClientRequestTransactionBegin&>(request);
        if (begin.waitedFor) {
            // Registered before the first byte leaves, so the answer can never
            // come first; under the lock that closing takes, so a close either
            // sees the registration or this sees the close.
            platform::Lock guard(transactionLock);
            if (!connected) {
                begin.completionEvent->set();
                return false;
            }
            waitingTransactions[begin.transactionNumber.get()] = begin.completionEvent;
        }
    }
    if (!connected) return false;
    ::sendMessage(*socket, request);
    return true;
}

void ClientSocket::sendLoop() {
    try {
        while (connected) {
            std::unique_ptr<ClientRequestMessage> request;
            {
                platform::Lock guard(queueLock);
                if (!sendQueue.empty()) {
                    request = std::move(sendQueue.front());
                    sendQueue.pop_front();
                }
            }
            if (!request) {
                sendWakeEvent.waitFor(sendPollInterval);
                continue;
            }
            if (request->getMessageType() == ClientRequestStop::messageType) {
                closeConnection();
                return;
            }
            if (!sendMessage(*request)) releaseUnsent(*request);
        }
    } catch (...) {
        // A failed write leaves the stream at an unknown place: nobody may
        // use it again, and whoever waits for an answer must be woken.
        closeConnection();
    }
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
