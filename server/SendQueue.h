// What waits to be written to one client: whole encoded messages, in the
// order they were queued, taken by that connection's writer thread.
//
// The client's own answers always enter: the connection waits for room
// before it reads the next request, so a client that does not read its
// answers only stops itself. Messages for which nobody waits (notifications
// of other clients' changes) never wait: when more than the limit is
// waiting, the client is too far behind and is dropped instead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace server {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class SendQueue {
public:
    // Bytes that may wait beyond what the writer has taken.
    static constexpr std::size_t kDefaultLimit = 16 * 1024 * 1024;

    explicit SendQueue(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // An answer of the client's own; dropped once the queue is closed.
    void push(SharedBytes message);
    // False, leaving the queue as it was, when more than the limit waits.
    bool offer(SharedBytes message);
    // Waits until no more than the limit waits; false once closed.
    bool waitForRoom();

    // For the writer: everything that waits, after waiting for something.
    // Empty when the queue was closed, or finished and drained.
    std::vector<SharedBytes> takeAll();
    // No more messages; what waits is still written.
    void finish();
    // No more messages, and what waits is dropped.
    void close();

private:
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SharedBytes> waiting_;
    std::size_t waitingBytes_ = 0;
    bool finished_ = false;
    bool closed_ = false;
};

}  // namespace server
