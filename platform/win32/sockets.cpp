#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace platform::sockets {

bool startup() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 0), &data) == 0;
}

void cleanup() { WSACleanup(); }

int lastError() { return WSAGetLastError(); }

std::string errorText(int code) {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// getaddrinfo's codes are Windows Sockets error codes.
std::string resolveErrorText(int code) { return errorText(code); }

// Windows Sockets documents no way to end a blocking recv or send in
// progress but closesocket, which frees the handle number while the other
// thread may be about to use it. shutdown only refuses later calls. So the
// socket is non-blocking from its connect on (ioctlsocket, then
// WSAEventSelect) and every wait is one this layer chooses: connect waits
// for writability in slices, recv for its network event or the interrupt
// event, send for writability with a look at the interrupt event every
// sendPoll milliseconds (a send waits only while the peer reads nothing).
// closesocket runs in the destructor alone, and in a connect that tries the
// next endpoint, under the lock that interrupt takes.
struct Stream::State {
    CRITICAL_SECTION lock;
    SOCKET socket = INVALID_SOCKET;
    WSAEVENT readable = WSA_INVALID_EVENT;  // FD_READ and FD_CLOSE; reset before every recv
    HANDLE interrupted = nullptr;           // manual-reset, set once by interrupt()

    bool isInterrupted() const { return WaitForSingleObject(interrupted, 0) == WAIT_OBJECT_0; }
};

namespace {
constexpr long sendPoll = 50;
constexpr std::uint32_t connectSlice = 50;

struct Guard {
    explicit Guard(CRITICAL_SECTION& section) : section(section) { EnterCriticalSection(&section); }
    ~Guard() { LeaveCriticalSection(&section); }
    CRITICAL_SECTION& section;
};
}  // namespace

Stream::Stream() : state(std::make_unique<State>()) {
    InitializeCriticalSection(&state->lock);
    state->interrupted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    state->readable = WSACreateEvent();
}

Stream::~Stream() {
    if (state->socket != INVALID_SOCKET) ::closesocket(state->socket);
    if (state->readable != WSA_INVALID_EVENT) WSACloseEvent(state->readable);
    if (state->interrupted) CloseHandle(state->interrupted);
    DeleteCriticalSection(&state->lock);
}

bool Stream::connect(const Endpoint& endpoint, std::uint32_t timeoutMilliseconds) {
    SOCKET socket;
    {
        Guard guard(state->lock);
        if (state->socket != INVALID_SOCKET) ::closesocket(state->socket);
        state->socket = INVALID_SOCKET;
        if (!state->interrupted || state->readable == WSA_INVALID_EVENT) return false;
        if (state->isInterrupted()) {
            WSASetLastError(WSAEINTR);
            return false;
        }
        state->socket = ::socket(endpoint.family, SOCK_STREAM, IPPROTO_TCP);
        socket = state->socket;
    }
    u_long nonBlocking = 1;
    if (socket == INVALID_SOCKET || ::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return false;
    const auto* peer = reinterpret_cast<const sockaddr*>(endpoint.address.data());
    if (::connect(socket, peer, static_cast<int>(endpoint.address.size())) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
        for (std::uint32_t waited = 0;; waited += connectSlice) {
            if (state->isInterrupted()) {
                WSASetLastError(WSAEINTR);
                return false;
            }
            if (waited >= timeoutMilliseconds) {
                WSASetLastError(WSAETIMEDOUT);
                return false;
            }
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_SET(socket, &writable);
            FD_ZERO(&failed);
            FD_SET(socket, &failed);
            timeval slice{0, static_cast<long>(connectSlice) * 1000};
            int ready = ::select(0, nullptr, &writable, &failed, &slice);
            if (ready == SOCKET_ERROR) return false;
            if (FD_ISSET(socket, &failed)) {
                int error = 0;
                int length = sizeof error;
                ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
                WSASetLastError(error ? error : WSAECONNREFUSED);
                return false;
            }
            if (FD_ISSET(socket, &writable)) break;
        }
    }
    return WSAEventSelect(socket, state->readable, FD_READ | FD_CLOSE) == 0;
}

std::ptrdiff_t Stream::send(const ConstBuffer* parts, std::size_t count) {
    std::vector<WSABUF> buffers;
    for (std::size_t i = 0; i < count; ++i) {
        ULONG length = static_cast<ULONG>(std::min<std::size_t>(parts[i].length, INT_MAX));
        buffers.push_back({length, static_cast<char*>(const_cast<void*>(parts[i].data))});
    }
    for (;;) {
        if (state->isInterrupted()) {
            WSASetLastError(WSAEINTR);
            return -1;
        }
        DWORD sent = 0;
        if (WSASend(state->socket, buffers.data(), static_cast<DWORD>(buffers.size()), &sent, 0, nullptr, nullptr) == 0)
            return static_cast<std::ptrdiff_t>(sent);
        if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(state->socket, &writable);
        timeval poll{0, sendPoll * 1000};
        ::select(0, nullptr, &writable, nullptr, &poll);
    }
}

// The event is reset before each recv: data that arrives after a recv found
// none sets it again (recv re-enables FD_READ), so no arrival is missed.
std::ptrdiff_t Stream::recv(void* buffer, std::size_t capacity) {
    int part = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    for (;;) {
        if (state->isInterrupted()) {
            WSASetLastError(WSAEINTR);
            return -1;
        }
        WSAResetEvent(state->readable);
        int received = ::recv(state->socket, static_cast<char*>(buffer), part, 0);
        if (received != SOCKET_ERROR) return received;
        if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
        HANDLE events[] = {state->readable, state->interrupted};
        WaitForMultipleObjects(2, events, FALSE, INFINITE);
    }
}

void Stream::interrupt() {
    if (!state->interrupted) return;
    Guard guard(state->lock);
    SetEvent(state->interrupted);
    // The peer learns at once that the stream has ended.
    if (state->socket != INVALID_SOCKET) ::shutdown(state->socket, SD_BOTH);
}

bool Stream::interrupted() const { return state->isInterrupted(); }

}  // namespace platform::sockets
