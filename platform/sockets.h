// The socket library (Windows Sockets 2 or BSD sockets) behind one small
// interface: blocking IPv4 TCP streams for the client connection, whose
// calls another thread can cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::sockets {

bool startup();
void cleanup();

// The error code of the last failed call on this thread (WSAGetLastError()
// or errno).
int lastError();

// Resolves a host name or a dotted address to its first IPv4 address (in
// network byte order). Returns 0 on success, otherwise the resolver's error
// code.
int resolve(const std::string& host, std::uint32_t& address);

struct ConstBuffer {
    const void* data;
    std::size_t length;
};

// One TCP stream. One thread may send while another receives; interrupt()
// may come from any thread at any time. The handle is released only by the
// destructor, once no call can be using it, so no call ever meets a handle
// number the system has given to something else.
class Stream {
public:
    Stream();
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Creates the socket; false (see lastError) when it cannot be created.
    bool open();
    bool connect(std::uint32_t address, std::uint16_t port);

    // Blocks until the stream takes some bytes from the front of the parts;
    // returns how many, or -1. A closed peer never raises a signal.
    std::ptrdiff_t send(const ConstBuffer* parts, std::size_t count);
    // Blocks until bytes arrive: how many, 0 when the peer closed, or -1.
    std::ptrdiff_t recv(void* buffer, std::size_t capacity);

    // Ends the stream: a send or recv blocked on another thread returns at
    // once, and so does every later one. Safe to call more than once.
    void interrupt();

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace platform::sockets
