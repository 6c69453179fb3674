#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace platform::sockets {

bool startup() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 0), &data) == 0;
}

void cleanup() { WSACleanup(); }

int lastError() { return WSAGetLastError(); }

int resolve(const std::string& host, std::uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0) return result;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return 0;
}

// Windows Sockets documents no way to end a blocking recv or send in
// progress but closesocket, which frees the handle number while the other
// thread may be about to use it. shutdown only refuses later calls. So once
// connected the socket is non-blocking (WSAEventSelect) and every wait is
// one this layer chooses: recv waits for its network event or the
// interrupt event, send for writability with a look at the interrupt event
// every sendPoll milliseconds (a send waits only while the peer reads
// nothing). closesocket runs in the destructor alone.
struct Stream::State {
    SOCKET socket = INVALID_SOCKET;
    WSAEVENT readable = WSA_INVALID_EVENT;  // FD_READ and FD_CLOSE; reset before every recv
    HANDLE interrupted = nullptr;           // manual-reset, set once by interrupt()

    bool isInterrupted() const { return WaitForSingleObject(interrupted, 0) == WAIT_OBJECT_0; }
};

namespace {
constexpr long sendPoll = 50;
}

Stream::Stream() : state(std::make_unique<State>()) {}

Stream::~Stream() {
    if (state->socket != INVALID_SOCKET) ::closesocket(state->socket);
    if (state->readable != WSA_INVALID_EVENT) WSACloseEvent(state->readable);
    if (state->interrupted) CloseHandle(state->interrupted);
}

bool Stream::open() {
    state->interrupted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    state->readable = WSACreateEvent();
    if (!state->interrupted || state->readable == WSA_INVALID_EVENT) return false;
    state->socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return state->socket != INVALID_SOCKET;
}

bool Stream::connect(std::uint32_t address, std::uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    if (::connect(state->socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) return false;
    return WSAEventSelect(state->socket, state->readable, FD_READ | FD_CLOSE) == 0;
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
    SetEvent(state->interrupted);
    // The peer learns at once that the stream has ended.
    if (state->socket != INVALID_SOCKET) ::shutdown(state->socket, SD_BOTH);
}

}  // namespace platform::sockets
