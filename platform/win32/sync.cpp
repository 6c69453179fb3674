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

struct Thread::Impl {
    HANDLE handle = nullptr;
    HANDLE finished = nullptr;
    std::function<void()> body;

    // Runs the body; returns the event that tells the thread is done.
    [[gnu::used]] static HANDLE run(LPVOID parameter) asm("zarnThreadBody");
};

HANDLE Thread::Impl::run(LPVOID parameter) {
    auto* self = static_cast<Impl*>(parameter);
    self->body();
    self->body = nullptr;
    return self->finished;
}

// The thread's start routine, zarnThreadStart, runs the body and then
// tail-calls SetEvent with the event, so that SetEvent returns straight into
// the system's thread start, which ends the thread with its result as the
// exit code, as after any start routine that returns. The thread never
// returns into this module once the event is set: whoever waits on it may
// unload the module at once, even under the loader lock (where waiting on the
// thread handle would deadlock: a thread's exit needs that lock).
extern "C" DWORD WINAPI zarnThreadStart(LPVOID parameter);
#if defined(__x86_64__)
// The 32 bytes of shadow space and 8 more restore the 16-byte alignment the
// call needs; the unwind data lets exceptions and stack walks pass the frame.
asm(R"(
    .text
    .def zarnThreadStart; .scl 3; .type 32; .endef
    .p2align 4
    .seh_proc zarnThreadStart
zarnThreadStart:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    callq zarnThreadBody
    addq $40, %rsp
    movq %rax, %rcx
    rex.W jmp *__imp_SetEvent(%rip)
    .seh_endproc
)");
#elif defined(__i386__)
// Both are __stdcall with one argument: SetEvent takes the start routine's
// place on the stack, its argument that of the parameter. The 8 bytes below
// the body's argument and return address give the body the stack alignment
// the system gave the start routine.
asm(R"(
    .text
    .def _zarnThreadStart@4; .scl 3; .type 32; .endef
    .p2align 4
_zarnThreadStart@4:
    subl $8, %esp
    pushl 12(%esp)
    call zarnThreadBody
    addl $12, %esp
    movl %eax, 4(%esp)
    jmp *__imp__SetEvent@4
)");
#else
#error "the provider is built for x86 or x86-64 Windows"
#endif

Thread::Thread() : impl_(std::make_unique<Impl>()) {}
Thread::~Thread() { join(); }

void Thread::start(std::function<void()> body) {
    impl_->body = std::move(body);
    impl_->finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    impl_->handle = CreateThread(nullptr, 0, &zarnThreadStart, impl_.get(), 0, nullptr);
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
