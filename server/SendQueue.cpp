#include "server/SendQueue.h"

namespace server {

void SendQueue::push(SharedBytes message) {
    std::lock_guard guard(mutex_);
    if (finished_ || closed_) return;
    waitingBytes_ += message->size();
    waiting_.push_back(std::move(message));
    changed_.notify_all();
}

bool SendQueue::offer(SharedBytes message) {
    std::lock_guard guard(mutex_);
    if (finished_ || closed_) return true;
    if (waitingBytes_ + message->size() > limit_) return false;
    waitingBytes_ += message->size();
    waiting_.push_back(std::move(message));
    changed_.notify_all();
    return true;
}

bool SendQueue::waitForRoom() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || waitingBytes_ <= limit_; });
    return !closed_;
}

std::vector<SharedBytes> SendQueue::takeAll() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || finished_ || !waiting_.empty(); });
    std::vector<SharedBytes> taken;
    if (closed_) return taken;
    taken.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
    waiting_.clear();
    waitingBytes_ = 0;
    changed_.notify_all();
    return taken;
}

void SendQueue::finish() {
    std::lock_guard guard(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void SendQueue::close() {
    std::lock_guard guard(mutex_);
    closed_ = true;
    waiting_.clear();
    waitingBytes_ = 0;
    changed_.notify_all();
}

}  // namespace server
