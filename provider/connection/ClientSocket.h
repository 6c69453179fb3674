// The provider's one connection to the server: the socket, the queue of
// outgoing requests, the callers waiting for their transactions' ends, and
// the three threads that send, receive and keep the connection alive.
#pragma once

#include "platform/sync.h"
#include "protocol/ByteReader.h"
#include "protocol/MessageFactories.h"
#include "provider/connection/SocketWrapper.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ClientSocket {
public:
    ClientSocket(std::string serverAddress, int serverPort, std::uint32_t heartbeatInterval);
    virtual ~ClientSocket();  // stops the threads first
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Opens the connection; the outcome is isConnected(). Never throws.
    void connect();
    bool isConnected() const { return connected; }
    // Starts the send, receive and heartbeat threads of a connected socket.
    void startThreads();
    // Queues the stop request behind everything queued, waits for the send
    // and receive threads to end, then stops the heartbeat thread. Also ends
    // the threads of a connection that has broken.
    void stop();

    // Appends a request to the send queue. On a closed connection nothing
    // will ever be sent: the request is dropped, and a caller waiting for
    // it is woken at once.
    bool queueMessage(std::unique_ptr<ClientRequestMessage> request);
    // The same for requests that belong together (the three of a
    // transaction): queued at once, so that they leave in one write.
    void queueMessages(std::vector<std::unique_ptr<ClientRequestMessage>> requests);
    // Marks the connection closed, ends blocked reads and writes, drops what
    // is queued and wakes every waiting caller. Safe to call more than once.
    void closeConnection();
    void wakeTransaction(std::int32_t transactionNumber);

    // Bounds how long a silent server can keep callers waiting: when nothing
    // at all has arrived for this many heartbeat intervals while a caller
    // waits or a heartbeat is unanswered, the connection is closed.
    static constexpr int silentIntervalsBeforeClose = 3;

private:
    // Logs the request and registers a waited-for transaction begin; false
    // when the request must not be sent (the connection is closed).
    bool admitMessage(ClientRequestMessage& request);
    // Sends the requests taken from the queue, in order, in one write; false
    // after the stop request, which closes the connection.
    bool sendBatch(std::deque<std::unique_ptr<ClientRequestMessage>>& batch);
    void sendLoop();
    void receiveLoop();
    void heartbeatLoop();
    // One response: read, handled, logged. False when the stream is lost.
    bool receiveResponse();
    void handleResponseMessage(ServerResponseMessage& response);
    // Sets the event of a waited-for transaction begin that will never be sent.
    static void releaseUnsent(ClientRequestMessage& request);
    bool serverIsSilent() const;

    // The handlers of the answers and of the notifications.
    void handleLogin(const ServerResponseLogin& response);
    void handleUnlock(const ServerResponseUnlock& response);
    void handleListener(ServerResponseRegisterClientListener& response);
    void handleLogfileInfo(const ServerResponseGetLogfileInfo& response);
    void handleListProjects(const ServerResponseListProjects& response);
    // The answers and notifications that carry a new summary: logged with
    // logFormat (if any) and the summary's name, then stored in the cache.
    template <class Notification>
    void storeNotifiedSummary(ServerResponseMessage& response, const char* logFormat);
    void storeSummary(const char* logFormat, const std::string& projectName, const std::string& viewName,
                      const std::string& appendedPath, const SkinnyLogfileInfo& summary);
    void handleRemove(const ServerNotificationRemove& notification);
    void handleRename(const ServerNotificationRename& notification);
    void handleMoveFile(const ServerNotificationMoveFile& notification);

    const std::string serverAddress;
    const int serverPort;
    const std::uint32_t heartbeatInterval;
    std::atomic<bool> connected{false};
    std::unique_ptr<SocketWrapper> socket;
    std::unique_ptr<ByteReader> reader;  // the buffered stream of responses
    platform::Event sendWakeEvent;
    ServerResponseFactory responseFactory;
    std::deque<std::unique_ptr<ClientRequestMessage>> sendQueue;
    std::unordered_map<std::int32_t, platform::Event*> waitingTransactions;
    platform::CriticalSection queueLock;
    platform::CriticalSection receiveLock;
    mutable platform::CriticalSection transactionLock;

    platform::Thread sendThread, receiveThread, heartbeatThread;
    platform::Event heartbeatStop;
    std::atomic<std::int64_t> lastArrival{0};  // milliseconds of the steady clock
    std::atomic<int> unansweredHeartbeats{0};
};
