// The socket library (Windows Sockets 2 or BSD sockets) behind one small
// interface: blocking IPv4 TCP streams for the client connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::sockets {

bool startup();
void cleanup();

// A socket handle: SOCKET on Windows, a file descriptor on POSIX.
using Handle = std::intptr_t;
inline constexpr Handle invalidHandle = -1;

// The error code of the last failed call on this thread (WSAGetLastError()
// or errno).
int lastError();

// Resolves a host name or a dotted address to its first IPv4 address (in
// network byte order). Returns 0 on success, otherwise the resolver's error
// code.
int resolve(const std::string& host, std::uint32_t& address);

// A new blocking TCP socket, or invalidHandle.
Handle openStream();
bool connect(Handle socket, std::uint32_t address, std::uint16_t port);

// One system call each. send: bytes taken, or -1 (a closed peer never raises
// a signal). recv: bytes delivered, 0 when the peer closed, or -1.
std::ptrdiff_t send(Handle socket, const void* data, std::size_t length);
std::ptrdiff_t recv(Handle socket, void* buffer, std::size_t capacity);

// Ends the connection in both directions: a call blocked in send or recv on
// another thread returns at once. The handle stays valid until close.
void shutdown(Handle socket);
void close(Handle socket);

}  // namespace platform::sockets
