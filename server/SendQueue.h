// What waits to be written to one client: encoded messages (or their parts),
// in the order they were queued. Each item names the commit it tells of;
// nothing is sent before that commit is on the disk.
//
// One thread at a time takes what waits, writes it to the socket and says
// so. When nothing is being sent and what waits is durable already, the
// thread that has it to send sends what the socket takes at once itself:
// the reader an exchange's answers, a sender of the notification hub a
// notification. Such a message wakes no other thread. The rest is the
// connection's writer thread's, which waits for the commits (Store::
// waitDurable) and for a client that takes its bytes slowly.
//
// The client's own answers always enter: the connection waits for room
// before it reads the next request, so a client that does not read its
// answers only stops itself. Messages for which nobody waits (notifications
// of other clients' changes) never wait: when more than the limit is held,
// the client is too far behind and is dropped instead. What was taken counts
// until it is sent, so the limit bounds all the queue holds, not only what
// still waits.
#pragma once

#include "server/Model.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace server {

class SendQueue {
public:
    // A stored content counts with its whole size while it is held: a
    // client gets no more answers read for it until it takes them.
    struct Item {
        MessagePart part;
        CommitNumber after = 0;  // sent once this commit is durable
    };

    // Bytes that may be held before the client counts as behind.
    static constexpr std::size_t kDefaultLimit = 16 * 1024 * 1024;

    explicit SendQueue(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // An answer of the client's own, its parts back to back; dropped once
    // the queue is closed or finished. The writer is not woken for it: the
    // reader flushes once it has answered what it has read, so that the
    // answers of one exchange leave in one send.
    void push(std::span<const MessagePart> parts, CommitNumber after);
    // What was pushed, for the reader to send itself when nothing else is
    // being sent or is about to be, and all of it is held in memory and
    // durable by `durable`; else empty, and the writer is woken for it.
    std::vector<Item> flush(CommitNumber durable);
    // A notification, for takeDurable once its commit is durable; false,
    // leaving the queue as it was, when more than the limit is held.
    bool offer(SharedBytes message, CommitNumber after);
    // The messages at the front that are held in memory and durable by
    // `durable`, for the caller to send when nothing is being sent; else
    // empty, and the writer is woken for what waits.
    std::vector<Item> takeDurable(CommitNumber durable);
    // What of the messages flush or takeDurable gave was not sent, back in
    // front, for the writer.
    void giveBack(std::vector<Item> unsent);
    // Waits until no more than the limit is held, waking the writer for
    // what was pushed when it must; false once closed or once reading has
    // stopped.
    bool waitForRoom();

    // For the writer: everything that waits, after waiting for something
    // while nothing is being sent. Empty when the queue was closed, or
    // finished and drained.
    std::vector<Item> takeAll();
    // What takeAll, flush or takeDurable gave was sent, or its client dropped.
    void sent();
    // The reader stops: waitForRoom returns false from now on.
    void stopReading();
    // No more messages; what waits is still written.
    void finish();
    // No more messages, and what waits is dropped.
    void close();

private:
    // Whether a thread other than the writer may send it now: a stored
    // content is read as the socket takes it, which only the writer waits for.
    static bool sendableBy(const Item& item, CommitNumber durable);
    void add(MessagePart part, CommitNumber after);
    // The first `count` of what waits, now being sent.
    std::vector<Item> takeWaiting(std::size_t count);
    // What was taken no longer counts.
    void doneSending();
    void wakeWriter();

    const std::size_t limit_;
    std::mutex mutex_;
    // The writer waits for something to send, the reader for room; each is
    // woken only when it waits and there is cause.
    std::condition_variable forWriter_, forReader_;
    bool writerWaits_ = false, readerWaits_ = false;
    bool sendable_ = false;    // the writer has been told to take what waits
    bool unflushed_ = false;  // pushed since the writer was last told
    bool sending_ = false;    // taken, not yet sent
    std::deque<Item> waiting_;
    std::size_t heldBytes_ = 0;   // waiting, and being sent
    std::size_t takenBytes_ = 0;  // of those, being sent
    bool readingStopped_ = false;
    bool finished_ = false;
    bool closed_ = false;
};

}  // namespace server
