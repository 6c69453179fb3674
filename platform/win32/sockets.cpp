#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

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

Handle openStream() {
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return socket == INVALID_SOCKET ? invalidHandle : static_cast<Handle>(socket);
}

bool connect(Handle socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    return ::connect(static_cast<SOCKET>(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
}

// Winsock takes int lengths; a larger block goes in several calls.
std::ptrdiff_t send(Handle socket, const void* data, std::size_t length) {
    int part = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    int sent = ::send(static_cast<SOCKET>(socket), static_cast<const char*>(data), part, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

std::ptrdiff_t recv(Handle socket, void* buffer, std::size_t capacity) {
    int part = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    int received = ::recv(static_cast<SOCKET>(socket), static_cast<char*>(buffer), part, 0);
    return received == SOCKET_ERROR ? -1 : received;
}

void shutdown(Handle socket) { ::shutdown(static_cast<SOCKET>(socket), SD_BOTH); }
void close(Handle socket) { ::closesocket(static_cast<SOCKET>(socket)); }

}  // namespace platform::sockets
