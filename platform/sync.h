// Locks, events and threads: the Win32 primitives the provider is built on,
// with a POSIX side of the same behaviour.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Recursive lock, like a Win32 critical section.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter();
    void leave();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Lock {
public:
    explicit Lock(CriticalSection& section) : section_(section) { section_.enter(); }
    ~Lock() { section_.leave(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CriticalSection& section_;
};

// A lock that readers hold together and a writer alone; not recursive.
class ReadWriteLock {
public:
    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void enterShared();
    void leaveShared();
    void enterExclusive();
    void leaveExclusive();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class SharedLock {
public:
    explicit SharedLock(ReadWriteLock& lock) : lock_(lock) { lock_.enterShared(); }
    ~SharedLock() { lock_.leaveShared(); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    ReadWriteLock& lock_;
};

class ExclusiveLock {
public:
    explicit ExclusiveLock(ReadWriteLock& lock) : lock_(lock) { lock_.enterExclusive(); }
    ~ExclusiveLock() { lock_.leaveExclusive(); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    ReadWriteLock& lock_;
};

// Auto-reset event, initially not set: a successful wait resets it.
class Event {
public:
    static constexpr std::uint32_t infinite = 0xffffffffu;

    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void wait() { waitFor(infinite); }
    // True when the event was set within the time, false on time-out.
    bool waitFor(std::uint32_t milliseconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A thread that runs one function. join() returns once the function has
// returned; on Windows the thread then runs no more code of this module,
// so join() is safe while the module is being unloaded.
class Thread {
public:
    Thread();
    ~Thread();  // joins a thread that was started and not joined
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void start(std::function<void()> body);
    void join();
    bool started() const;

    static long currentId();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

void sleepMilliseconds(std::uint32_t milliseconds);

// The processors this process may run on; at least 1.
unsigned processorCount();

}  // namespace platform
