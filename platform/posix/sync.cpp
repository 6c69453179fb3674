/*
 * Builds the locks, events and threads on the standard C++ library, each class forwarding to an
 * Impl it owns. Event alone has logic of its own: set() raises a flag under the mutex and wakes a
 * waiter, and waitFor() lowers the flag before it returns true.
 */
#include "platform/sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

struct CriticalSection::Impl {
    std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::enter() { impl_->mutex.lock(); }
void CriticalSection::leave() { impl_->mutex.unlock(); }

struct ReadWriteLock::Impl {
    std::shared_mutex mutex;
};

ReadWriteLock::ReadWriteLock() : impl_(std::make_unique<Impl>()) {}
ReadWriteLock::~ReadWriteLock() = default;
void ReadWriteLock::enterShared() { impl_->mutex.lock_shared(); }
void ReadWriteLock::leaveShared() { impl_->mutex.unlock_shared(); }
void ReadWriteLock::enterExclusive() { impl_->mutex.lock(); }
void ReadWriteLock::leaveExclusive() { impl_->mutex.unlock(); }

struct Event::Impl {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

Event::Event() : impl_(std::make_unique<Impl>()) {}
Event::~Event() = default;

void Event::set() {
    std::lock_guard guard(impl_->mutex);
    impl_->signalled = true;
    // One waiter is enough, since it takes the flag back. Two sets with no wait between them
    // release a single wait.
    impl_->changed.notify_one();
}

bool Event::waitFor(std::uint32_t milliseconds) {
    std::unique_lock guard(impl_->mutex);
    // Tested before blocking and after each wake-up, so an earlier set is not missed and a
    // spurious wake-up goes back to waiting.
    auto isSet = [this] { return impl_->signalled; };
    if (milliseconds == infinite)
        impl_->changed.wait(guard, isSet);
    else if (!impl_->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), isSet))
        return false;
    impl_->signalled = false;
    return true;
}

struct Thread::Impl {
    std::thread thread;
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}
// Destroying a std::thread that is still joinable would terminate the process.
Thread::~Thread() { join(); }

// An earlier thread must have been joined first: assigning over a joinable std::thread terminates
// the process.
void Thread::start(std::function<void()> body) { impl_->thread = std::thread(std::move(body)); }

void Thread::join() {
    if (impl_->thread.joinable()) impl_->thread.join();
}

bool Thread::started() const { return impl_->thread.joinable(); }

long Thread::currentId() { return static_cast<long>(::syscall(SYS_gettid)); }

void sleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

unsigned processorCount() {
    // sysconf answers -1 on failure, which comes out as 1.
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 1 ? static_cast<unsigned>(online) : 1;
}

}  // namespace platform
