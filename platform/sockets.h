// The socket library (Windows Sockets 2 or BSD sockets) behind one small
// interface: blocking TCP streams over IPv6 or IPv4 for the client
// connection, whose calls (the connect too) another thread can cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::sockets {

bool startup();
void cleanup();

// The error code of the last failed call on this thread (WSAGetLastError()
// or errno).
int lastError();

// The text of a system error code of this library (lastError()).
std::string errorText(int code);

// One address of a server with its port, IPv6 or IPv4.
struct Endpoint {
    int family = 0;
    std::vector<std::uint8_t> address;  // the system's socket address
    // The numeric address, "127.0.0.1" or "::1".
    std::string text() const;
};

// Every address a host name or numeric address resolves to, IPv6 and IPv4,
// in the resolver's order of preference. Returns 0 on success, otherwise
// the resolver's error code, whose text resolveErrorText gives.
int resolve(const std::string& host, std::uint16_t port, std::vector<Endpoint>& endpoints);
std::string resolveErrorText(int code);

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

    // Connects to the endpoint within the time; false (see lastError) when
    // the socket cannot be made, the peer refuses, the time runs out or the
    // stream was interrupted. A stream whose connect failed may try another
    // endpoint.
    bool connect(const Endpoint& endpoint, std::uint32_t timeoutMilliseconds);

    // Blocks until the stream takes some bytes from the front of the parts;
    // returns how many, or -1. A closed peer never raises a signal.
    std::ptrdiff_t send(const ConstBuffer* parts, std::size_t count);
    // Blocks until bytes arrive: how many, 0 when the peer closed, or -1.
    std::ptrdiff_t recv(void* buffer, std::size_t capacity);

    // Ends the stream: a connect, send or recv blocked on another thread
    // returns at once, and so does every later one. Safe to call more than once.
    void interrupt();
    bool interrupted() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace platform::sockets
