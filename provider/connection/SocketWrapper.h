// The blocking TCP socket under the one connection to the server. It moves
// exactly the bytes it is asked to move or throws SocketWrapperException; as
// the protocol's byte source it feeds the buffered reader, and it sends the
// encoded messages of a batch in one call.
#pragma once

#include "platform/sockets.h"
#include "protocol/ByteStream.h"
#include "provider/connection/SocketWrapperException.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ClientSocket;

class SocketWrapper final : public ByteSource, public ByteSink {
public:
    explicit SocketWrapper(ClientSocket* owner) : owner(owner) {}
    virtual ~SocketWrapper() = default;
    SocketWrapper(const SocketWrapper&) = delete;
    SocketWrapper& operator=(const SocketWrapper&) = delete;

    // Connects to a host name or numeric address, trying each address it
    // resolves to (IPv6 and IPv4) for at most connectTimeout milliseconds
    // each; true, or it throws with the cause. close() ends a connect too.
    bool connect(const std::string& host, int port);
    static constexpr std::uint32_t connectTimeout = 10000;
    // Sends exactly length bytes; returns length.
    int sendData(const void* buffer, int length);
    // Receives exactly length bytes; returns length. A peer that closes the
    // connection ends it with "Network failure: Read()".
    int Read(void* buffer, int length);
    // Ends the connection at once: a sendData or Read blocked on another
    // thread fails, and so does every later one. The handle itself is
    // released with the wrapper, once no thread can be inside a call on it.
    void close();

    bool isConnected() const { return connected; }
    ClientSocket* getOwner() const { return owner; }

    // One receive call: between 1 and capacity bytes.
    std::size_t receiveSome(std::uint8_t* buffer, std::size_t capacity) override;
    void sendAll(const std::uint8_t* data, std::size_t length) override;
    // All the parts, in order, with as few system calls as the system allows.
    void sendAll(std::vector<std::span<const std::uint8_t>> parts);

    // The steady clock's milliseconds at the last sign of life of the peer:
    // bytes received, or a write that had waited for the peer to read moving
    // on. A slow transfer shows its progress while it lasts.
    std::int64_t getLastActivity() const { return lastActivity; }
    static std::int64_t now();

private:
    ClientSocket* owner;
    std::atomic<bool> connected{false};
    std::atomic<std::int64_t> lastActivity{now()};
    platform::sockets::Stream stream;
};
