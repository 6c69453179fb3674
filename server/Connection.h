// One client's TCP connection and its two threads. The reader thread reads
// one request at a time and lets the session answer it; the writer thread
// writes what the send queue holds, but for what the reader or a sender of
// the notification hub could send at once (SendQueue). A client whose input
// is not the protocol (an unknown type, a length out of bounds) or that
// falls too far behind loses its connection; nobody else notices.
#pragma once

#include "protocol/WireValues.h"
#include "server/NotificationHub.h"
#include "server/SendQueue.h"
#include "server/Session.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace server {

using Milliseconds = std::chrono::milliseconds;

// What one connection may cost the server.
struct ConnectionLimits {
    // A connection that has not logged in by then is closed; until then a
    // request may be no larger than a login needs.
    Milliseconds loginTimeout{30000};
    static constexpr std::size_t kLoginRequestBytes = 4096;
    // Closed when nothing arrives for so long, not even a heartbeat: four
    // of the provider's heartbeat intervals.
    Milliseconds idleTimeout{120000};
    // A client that takes none of its messages for so long is dropped.
    Milliseconds sendTimeout{120000};
    // The largest content of a check-in or a new archive.
    std::size_t maxContentBytes = WireLimits::maxByteArrayLength;
    // Room for a request's texts beside its content; the texts the store
    // keeps are far shorter.
    static constexpr std::size_t kRequestTextBytes = 1024 * 1024;
};

class Connection final : private Follower, private Outbox, private Peer {
public:
    // Takes the socket. `onEnded` is called on each of the two threads as it ends, last thing
    // before it returns.
    Connection(int socket, std::string name, const Services& services,
               const ConnectionLimits& limits, std::function<void()> onEnded);
    // Ends the connection if it still runs, and joins its threads.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start();
    // Reads no more requests; what was answered is still sent, then the
    // connection closes.
    void stop();
    // Drops the connection with what waits for it, logging why unless it
    // has ended already; the threads end soon after.
    void end(std::string_view reason, std::string_view detail = {});
    // The logged-in user, empty before a login.
    std::string user() const { return session_.user(); }
    // Both threads have ended: destroying it does not wait.
    bool ended() const { return endedThreads_ == 2; }

private:
    void notify(const SharedBytes& notification, CommitNumber after) override;
    void sendDurable(CommitNumber durable) override;
    void send(std::span<const MessagePart> parts, CommitNumber after) override;
    bool sentBeforeLoginAnswer() const override { return received_ <= receivedAtLoginAnswer_; }
    void loginAnswered() override;
    void pause(Milliseconds duration) override;
    void logEnd(std::string_view reason, std::string_view detail = {});
    // Drops the client for the error of a send that failed.
    void dropFor(int error);
    void flush();
    // Sends what was taken from the queue as far as the socket takes it
    // without waiting, and gives the rest back for the writer.
    void sendAtOnce(std::vector<SendQueue::Item> items);
    void readRequests();
    void writeAnswers();
    // For the writer: sends what it took from the queue and tells it so,
    // dropping the client when that fails; false then.
    bool deliver(const std::vector<SendQueue::Item>& items);
    // Sends what the store has made durable, in order, waiting for it; the
    // error of a failed send, or 0.
    int sendWhenDurable(const std::vector<SendQueue::Item>& items);
    int sendParts(std::span<const SendQueue::Item> items);
    // Waits as long as the client takes its bytes; the error, or 0.
    int sendAll(std::span<const std::span<const std::uint8_t>> messages);
    void threadEnded();

    const int socket_;
    const std::string name_;
    const ConnectionLimits& limits_;
    const std::chrono::steady_clock::time_point loginDeadline_;
    Store& store_;
    SendQueue queue_;
    NotificationHub& hub_;
    Session session_;
    std::function<void()> onEnded_;
    std::atomic<bool> ending_{false};   // its end is logged
    std::atomic<bool> dropped_{false};  // ended by end(), not by finishing
    std::atomic<bool> stopping_{false};
    std::stop_source stop_;            // wakes a pause
    // Bytes received, and how many had arrived when a login was last answered.
    std::size_t received_ = 0;
    std::size_t receivedAtLoginAnswer_ = 0;
    std::atomic<int> endedThreads_{0};
    std::thread reader_;
    std::thread writer_;
};

}  // namespace server
