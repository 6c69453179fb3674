#include "platform/sync.h"

#include <windows.h>

namespace platform {

struct CriticalSection::Impl {
    CRITICAL_SECTION section;
};

// The high bit pre-allocates the section's wait event; 1024 spins before it.
CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {
    InitializeCriticalSectionAndSpinCount(&impl_->section, 0x80000400);
}
CriticalSection::~CriticalSection() { DeleteCriticalSection(&impl_->section); }
void CriticalSection::enter() { EnterCriticalSection(&impl_->section); }
void CriticalSection::leave() { LeaveCriticalSection(&impl_->section); }

// A slim reader/writer lock needs no clean-up.
struct ReadWriteLock::Impl {
    SRWLOCK lock = SRWLOCK_INIT;
};

ReadWriteLock::ReadWriteLock() : impl_(std::make_unique<Impl>()) {}
ReadWriteLock::~ReadWriteLock() = default;
void ReadWriteLock::enterShared() { AcquireSRWLockShared(&impl_->lock); }
void ReadWriteLock::leaveShared() { ReleaseSRWLockShared(&impl_->lock); }
void ReadWriteLock::enterExclusive() { AcquireSRWLockExclusive(&impl_->lock); }
void ReadWriteLock::leaveExclusive() { ReleaseSRWLockExclusive(&impl_->lock); }

struct Event::Impl {
    HANDLE handle;
};

Event::Event() : impl_(std::make_unique<Impl>()) { impl_->handle = CreateEventA(nullptr, FALSE, FALSE, nullptr); }
Event::~Event() { CloseHandle(impl_->handle); }
void Event::set() { SetEvent(impl_->handle); }

bool Event::waitFor(std::uint32_t milliseconds) {
    return WaitForSingleObject(impl_->handle, milliseconds) == WAIT_OBJECT_0;
}

namespace {

// Sets the event and ends the thread without returning into this module:
// SetEvent returns straight into ExitThread. Whoever waits on the event may
// unload the module at once, even under the loader lock (where waiting on
// the thread handle would deadlock: a thread's exit needs that lock).
[[noreturn]] void signalAndExitThread(HANDLE finished) {
#if defined(__i386__)
    auto setEvent = &SetEvent;
    auto exitThread = &ExitThread;
    asm volatile(
        "pushl $0\n\t"   // ExitThread's exit code
        "pushl $0\n\t"   // ExitThread's return address, never used
        "pushl %0\n\t"   // SetEvent's argument
        "pushl %1\n\t"   // SetEvent returns into ExitThread
        "jmp *%2\n\t"
        :
        : "r"(finished), "r"(exitThread), "r"(setEvent)
        : "memory");
    __builtin_unreachable();
#else
#error "the provider is built for 32-bit x86 Windows"
#endif
}

}  // namespace

struct Thread::Impl {
    HANDLE handle = nullptr;
    HANDLE finished = nullptr;
    std::function<void()> body;

    static DWORD WINAPI run(LPVOID parameter) {
        auto* self = static_cast<Impl*>(parameter);
        self->body();
        self->body = nullptr;
        signalAndExitThread(self->finished);
    }
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}
Thread::~Thread() { join(); }

void Thread::start(std::function<void()> body) {
    impl_->body = std::move(body);
    impl_->finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    impl_->handle = CreateThread(nullptr, 0, &Impl::run, impl_.get(), 0, nullptr);
    if (!impl_->handle) {
        CloseHandle(impl_->finished);
        impl_->finished = nullptr;
    }
}

void Thread::join() {
    if (!impl_->handle) return;
    WaitForSingleObject(impl_->finished, INFINITE);
    CloseHandle(impl_->handle);
    CloseHandle(impl_->finished);
    impl_->handle = impl_->finished = nullptr;
}

bool Thread::started() const { return impl_->handle != nullptr; }

long Thread::currentId() { return static_cast<long>(GetCurrentThreadId()); }

void sleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

unsigned processorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 1 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1;
}

}  // namespace platform
