#include "platform/sockets.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::sockets {

bool startup() { return true; }
void cleanup() {}

int lastError() { return errno; }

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

Handle openStream() { return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }

bool connect(Handle socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    int result;
    do {
        result = ::connect(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

std::ptrdiff_t send(Handle socket, const void* data, std::size_t length) {
    std::ptrdiff_t sent;
    do {
        sent = ::send(static_cast<int>(socket), data, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

std::ptrdiff_t recv(Handle socket, void* buffer, std::size_t capacity) {
    std::ptrdiff_t received;
    do {
        received = ::recv(static_cast<int>(socket), buffer, capacity, 0);
    } while (received < 0 && errno == EINTR);
    return received;
}

void shutdown(Handle socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }
void close(Handle socket) { ::close(static_cast<int>(socket)); }

}  // namespace platform::sockets
