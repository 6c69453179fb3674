// The provider's one connection to the server: the socket, the queue of
// outgoing requests, the callers waiting for their transactions' ends, and
// the three threads that send, receive and keep the connection alive.
#pragma once

#include "platform/sync.h"
#include "protocol/ByteReader.h"
#include "protocol/MessageFactories.h"
#include "provider/connection/ConnectionParts.h"
#include "provider/connection/PendingRequests.h"
#include "provider/connection/SocketWrapper.h"
#include "provider/workfile/WorkfileWriter.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DirectoryManagerProxy;

class ClientSocket {
public:
    // server: the definition chosen at login, whose name the connection's
    // own heartbeats carry.
    ClientSocket(ServerAddress server, const ConnectionParts& parts, SessionEvents& session,
                 std::uint32_t heartbeatInterval);
    virtual ~ClientSocket();  // stops the threads first
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Opens the connection; the outcome is isConnected(), and the cause of
    // a failure in words. Never throws. closeConnection() on another thread
    // ends a connect at once.
    void connect(std::string& failure);
    bool isConnected() const { return connected; }
    const std::string& getServerName() const { return server.name; }
    // Starts the send, receive and heartbeat threads of a connected socket.
    void startThreads();
    // Queues the stop request behind everything queued and waits for the
    // send thread to write it all; a server that has not taken it within
    // stopGrace milliseconds (or one heartbeat interval, when shorter) is
    // cut off. Then waits for the three threads. Also ends the threads of a
    // connection that has broken.
    void stop();
    static constexpr std::uint32_t stopGrace = 5000;

    // Requests that belong together (the three of a transaction), encoded
    // on the calling thread and not yet queued.
    class Encoded;
    // A request that cannot be encoded (a text or a byte array over the
    // protocol's bounds) throws TextException naming the bound; the
    // connection carries on. A waited-for transaction's request is known to
    // the pending requests from here on, before any of it leaves.
    Encoded encode(std::vector<std::unique_ptr<ClientRequestMessage>> requests);
    // Appends the units to the send queue at once, so that they leave in
    // one write. On a closed connection nothing will ever be sent: the
    // requests are dropped, and a caller waiting for one is woken at once.
    void queue(std::vector<Encoded> units);
    // Encodes and queues one request, or the requests of one unit.
    void queueMessage(std::unique_ptr<ClientRequestMessage> request);
    void queueMessages(std::vector<std::unique_ptr<ClientRequestMessage>> requests);
    // Marks the connection closed, ends blocked reads and writes (and a
    // connect), drops what is queued and wakes every waiting caller; the
    // session hears of it once. Safe to call more than once.
    void closeConnection();
    void wakeTransaction(std::int32_t transactionNumber);
    // For the caller of a waited-for transaction, once woken.
    PendingRequests::Outcome takeOutcome(std::int32_t transactionNumber, std::string* serverReason = nullptr) {
        return pending.take(transactionNumber, serverReason);
    }

    // How long a silent server can keep callers waiting. While an answer is
    // awaited (a caller waits for its transaction's end, or a heartbeat is
    // unanswered), the connection is closed exactly this many heartbeat
    // intervals after the last sign of life: the last bytes received, or the
    // last progress of a write that had to wait for the server to read. A
    // slow transfer that keeps moving is never cut.
    static constexpr int silentIntervalsBeforeClose = 3;

private:
    // A request as it waits in the queue: encoded, with what the send
    // thread needs to know of it.
    struct Outgoing {
        std::int32_t type = 0;
        std::vector<std::uint8_t> bytes;
        // A waited-for transaction begin: its number and its caller's event,
        // set exactly once (by the end's answer, or when it is never sent).
        std::int32_t transactionNumber = 0;
        platform::Event* completion = nullptr;
        bool secret = false;  // the login's password digest: wiped once written
        Outgoing() = default;
        Outgoing(Outgoing&&) = default;
        Outgoing& operator=(Outgoing&&) = default;
        ~Outgoing();
    };
    Outgoing encodeOne(const ClientRequestMessage& request) const;
    void enqueue(std::vector<Outgoing> messages);
    // Logs the request and registers a waited-for transaction begin; false
    // when the request must not be sent (the connection is closed).
    bool admitMessage(const Outgoing& message);
    // Sends the requests taken from the queue, in order, in one write; false
    // after the stop request, which closes the connection.
    bool sendBatch(std::deque<Outgoing>& batch);
    void sendLoop();
    void receiveLoop();
    void heartbeatLoop();
    // One response: read, handled, logged. False when the stream is lost.
    bool receiveResponse();
    // `streamed` holds the content of a get's answer that went to a file as it arrived.
    void handleResponseMessage(ServerResponseMessage& response, std::unique_ptr<StreamedRevision> streamed);
    // Sets the event of a waited-for transaction begin that will never be sent.
    static void releaseUnsent(const Outgoing& message);
    bool answerAwaited() const;

    // Whether a request of that type waiting for its answer named the file,
    // which the answer then answers; an answer nobody asked for touches no
    // file (and is logged).
    std::optional<PendingRequests::Directory> asked(std::int32_t requestType, const std::string& workfileName);
    // The handlers of the answers and of the notifications.
    void handleLogin(const ServerResponseLogin& response);
    void handleLock(const ServerResponseLock& response);
    void handleUnlock(const ServerResponseUnlock& response);
    void handleListener(ServerResponseRegisterClientListener& response);
    void handleLogfileInfo(const ServerResponseGetLogfileInfo& response);
    void handleGetRevision(const ServerResponseGetRevision& response, std::unique_ptr<StreamedRevision> streamed);
    // Where the content of a get's answer goes while it arrives: a large
    // revision without keywords that a waiting request asked for goes to a
    // file beside its workfile; everything else is read into the answer.
    class RevisionStream final : public ByteArraySink {
    public:
        explicit RevisionStream(ClientSocket& socket) : socket(socket) {}
        StreamedField choose(ServerResponseMessage& message);
        bool begin(std::size_t length) override;
        void append(const std::uint8_t* data, std::size_t length) override { file->append(data, length); }
        std::unique_ptr<StreamedRevision> take() { return std::move(file); }

    private:
        ClientSocket& socket;
        const ServerResponseGetRevision* answer = nullptr;
        std::unique_ptr<StreamedRevision> file;
    };
    void handleCheckIn(const ServerResponseCheckIn& response);
    DirectoryManagerProxy* workfileCache(const std::string& projectName, const std::string& viewName,
                                         const std::string& appendedPath, const std::string& workfileName);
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

    void logLine(const std::string& text) const;

    const ServerAddress server;
    const ConnectionParts parts;
    SessionEvents& session;
    const std::uint32_t heartbeatInterval;
    std::atomic<bool> connected{false};
    std::atomic<bool> closed{false};  // the session has been told
    std::unique_ptr<SocketWrapper> socket;
    std::unique_ptr<ByteReader> reader;  // the buffered stream of responses
    platform::Event sendWakeEvent;
    ServerResponseFactory responseFactory;
    std::deque<Outgoing> sendQueue;
    std::unordered_map<std::int32_t, platform::Event*> waitingTransactions;
    PendingRequests pending;
    platform::CriticalSection queueLock;
    platform::CriticalSection receiveLock;
    mutable platform::CriticalSection transactionLock;

    platform::Thread sendThread, receiveThread, heartbeatThread;
    platform::Event sendThreadDone;
    platform::Event heartbeatStop;
    std::atomic<int> unansweredHeartbeats{0};
};

class ClientSocket::Encoded {
public:
    std::size_t size() const { return bytes; }

private:
    friend class ClientSocket;
    std::vector<Outgoing> messages;
    std::size_t bytes = 0;
};
