#include "server/SendQueue.h"

namespace server {

void SendQueue::add(MessagePart part, CommitNumber after) {
    heldBytes_ += part.size();
    waiting_.push_back({std::move(part), after});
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

void SendQueue::flush() {
    std::lock_guard guard(mutex_);
    if (unflushed_) wakeWriter();
}

bool SendQueue::offer(SharedBytes message, CommitNumber after) {
    std::lock_guard guard(mutex_);
    if (finished_ || closed_) return true;
    if (heldBytes_ + message->size() > limit_) return false;
    add({std::move(message), nullptr}, after);
    // The reader flushes what it pushed before it waits for the client
    // again: what is offered meanwhile leaves with that, without a wake of
    // its own (a commit's hand-on offers many).
    if (!unflushed_) wakeWriter();
    return true;
}

bool SendQueue::waitForRoom() {
    std::unique_lock lock(mutex_);
    if (unflushed_) wakeWriter();
    readerWaits_ = true;
    forReader_.wait(lock, [&] { return closed_ || readingStopped_ || heldBytes_ <= limit_; });
    readerWaits_ = false;
    return !closed_ && !readingStopped_;
}

std::vector<SendQueue::Item> SendQueue::takeAll() {
    std::unique_lock lock(mutex_);
    heldBytes_ -= takenBytes_;
    takenBytes_ = 0;
    if (readerWaits_ && heldBytes_ <= limit_) forReader_.notify_one();
    writerWaits_ = true;
    forWriter_.wait(lock, [&] { return closed_ || finished_ || (sendable_ && !waiting_.empty()); });
    writerWaits_ = false;
    sendable_ = false;
    std::vector<Item> taken;
    if (closed_) return taken;
    taken.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
    waiting_.clear();
    takenBytes_ = heldBytes_;
    return taken;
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
    heldBytes_ = takenBytes_ = 0;
    forWriter_.notify_one();
    forReader_.notify_one();
}

}  // namespace server
