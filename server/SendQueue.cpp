/*
 * Holds message parts on their way out, in order, and lets one thread at a time send them. push
 * and offer add parts; flush and takeDurable hand them to the calling thread when it can send them
 * at once, and otherwise wake the writer, which waits in takeAll. Whoever receives parts must end
 * with sent or giveBack, because sending_ keeps the others from taking until then. The bytes count
 * against limit_ up to that call, and waitForRoom holds the reader back while the limit is
 * exceeded.
 */
#include "server/SendQueue.h"

#include <algorithm>

namespace server {

bool SendQueue::sendableBy(const Item& item, CommitNumber durable) {
    return !item.part.stored && item.after <= durable;
}

void SendQueue::add(MessagePart part, CommitNumber after) {
    heldBytes_ += part.size();
    waiting_.push_back({std::move(part), after});
}

std::vector<SendQueue::Item> SendQueue::takeWaiting(std::size_t count) {
    auto end = waiting_.begin() + static_cast<std::ptrdiff_t>(count);
    std::vector<Item> taken(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(end));
    waiting_.erase(waiting_.begin(), end);
    takenBytes_ = 0;
    for (const auto& item : taken) takenBytes_ += item.part.size();
    sending_ = true;
    // Nothing left for the writer, nor to flush.
    if (waiting_.empty()) sendable_ = unflushed_ = false;
    return taken;
}

void SendQueue::wakeWriter() {
    unflushed_ = false;
    sendable_ = true;
    if (writerWaits_) forWriter_.notify_one();
}

void SendQueue::push(std::span<const MessagePart> parts, CommitNumber after) {
    std::lock_guard guard(mutex_);
    if (finished_ || closed_) return;
    for (const auto& part : parts) add(part, after);
    unflushed_ = true;
}

std::vector<SendQueue::Item> SendQueue::flush(CommitNumber durable) {
    std::lock_guard guard(mutex_);
    if (!unflushed_ || closed_) return {};
    // All or nothing: parts sent from here must not overtake those being sent or already left to
    // the writer.
    if (sending_ || sendable_ ||
        !std::all_of(waiting_.begin(), waiting_.end(), [&](const Item& item) { return sendableBy(item, durable); })) {
        wakeWriter();
        return {};
    }
    return takeWaiting(waiting_.size());
}

bool SendQueue::offer(SharedBytes message, CommitNumber after) {
    std::lock_guard guard(mutex_);
    if (finished_ || closed_) return true;
    // With a limit of 1000 and 900 held, 100 bytes still fit and 101 do not.
    if (heldBytes_ + message->size() > limit_) return false;
    add({std::move(message), nullptr}, after);
    return true;
}

std::vector<SendQueue::Item> SendQueue::takeDurable(CommitNumber durable) {
    std::lock_guard guard(mutex_);
    if (closed_ || waiting_.empty()) return {};
    // Takes just the front run, to keep the order: with commits 5, 6 and 8 waiting and 6 durable,
    // the first two go, if neither is a stored content.
    auto sendable = std::find_if_not(waiting_.begin(), waiting_.end(),
                                     [&](const Item& item) { return sendableBy(item, durable); });
    if (sending_ || sendable_ || sendable == waiting_.begin()) {
        wakeWriter();
        return {};
    }
    return takeWaiting(static_cast<std::size_t>(sendable - waiting_.begin()));
}

void SendQueue::giveBack(std::vector<Item> unsent) {
    std::lock_guard guard(mutex_);
    doneSending();
    if (closed_) return;
    // Backwards, since each goes to the front: A and B given back before a waiting C make A, B, C
    // again.
    for (auto item = unsent.rbegin(); item != unsent.rend(); ++item) {
        heldBytes_ += item->part.size();
        waiting_.push_front(std::move(*item));
    }
    wakeWriter();
}

bool SendQueue::waitForRoom() {
    std::unique_lock lock(mutex_);
    // What was pushed but not flushed may have woken nobody yet; without this the reader could
    // wait for room for ever.
    if (heldBytes_ > limit_ && unflushed_) wakeWriter();
    readerWaits_ = true;
    forReader_.wait(lock, [&] { return closed_ || readingStopped_ || heldBytes_ <= limit_; });
    readerWaits_ = false;
    return !closed_ && !readingStopped_;
}

// An empty answer tells the writer to end: the queue is closed, or finished with nothing left.
std::vector<SendQueue::Item> SendQueue::takeAll() {
    std::unique_lock lock(mutex_);
    writerWaits_ = true;
    forWriter_.wait(lock,
                    [&] { return closed_ || (!sending_ && (finished_ || (sendable_ && !waiting_.empty()))); });
    writerWaits_ = false;
    sendable_ = false;
    if (closed_ || waiting_.empty()) return {};
    return takeWaiting(waiting_.size());
}

void SendQueue::doneSending() {
    sending_ = false;
    heldBytes_ -= takenBytes_;
    takenBytes_ = 0;
    if (readerWaits_ && heldBytes_ <= limit_) forReader_.notify_one();
}

void SendQueue::sent() {
    std::lock_guard guard(mutex_);
    doneSending();
    // What came for the writer while another thread sent.
    if (writerWaits_ && (sendable_ || finished_)) forWriter_.notify_one();
}

void SendQueue::stopReading() {
    std::lock_guard guard(mutex_);
    readingStopped_ = true;
    forReader_.notify_one();
}

void SendQueue::finish() {
    std::lock_guard guard(mutex_);
    finished_ = true;
    unflushed_ = false;
    forWriter_.notify_one();
}

void SendQueue::close() {
    std::lock_guard guard(mutex_);
    closed_ = true;
    waiting_.clear();
    // takenBytes_ goes too, so that a later sent or giveBack does not subtract bytes already
    // written off.
    heldBytes_ = takenBytes_ = 0;
    forWriter_.notify_one();
    forReader_.notify_one();
}

}  // namespace server
