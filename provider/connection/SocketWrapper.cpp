#include "provider/connection/SocketWrapper.h"

#include <algorithm>
#include <climits>

SocketWrapper::~SocketWrapper() {
    close();
    if (socket != platform::sockets::invalidHandle) platform::sockets::close(socket);
}

bool SocketWrapper::connect(const std::string& host, int port) {
    std::uint32_t address = 0;
    if (int error = platform::sockets::resolve(host, address); error != 0)
        throw SocketWrapperException(error, "Failed to resolve host");
    socket = platform::sockets::openStream();
    if (socket == platform::sockets::invalidHandle)
        throw SocketWrapperException(platform::sockets::lastError(), "Failed to create client socket");
    if (!platform::sockets::connect(socket, address, static_cast<std::uint16_t>(port))) {
        int error = platform::sockets::lastError();
        // Never connected: nobody else can be using the handle.
        platform::sockets::close(socket);
        socket = platform::sockets::invalidHandle;
        throw SocketWrapperException(error, "Connect failed.");
    }
    connected = true;
    return true;
}

void SocketWrapper::sendAll(const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        std::ptrdiff_t sent = platform::sockets::send(socket, data, length);
        if (sent < 0) throw SocketWrapperException(platform::sockets::lastError(), "Network failure: sendData()");
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
}

int SocketWrapper::sendData(const void* buffer, int length) {
    if (length <= 0) return 0;
    sendAll(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(length));
    return length;
}

std::size_t SocketWrapper::receiveSome(std::uint8_t* buffer, std::size_t capacity) {
    std::ptrdiff_t received = platform::sockets::recv(socket, buffer, capacity);
    // 0 is an orderly close by the peer: the stream has ended all the same.
    if (received <= 0)
        throw SocketWrapperException(received < 0 ? platform::sockets::lastError() : 0, "Network failure: Read()");
    return static_cast<std::size_t>(received);
}

int SocketWrapper::Read(void* buffer, int length) {
    auto* next = static_cast<std::uint8_t*>(buffer);
    for (int missing = length; missing > 0;) {
        std::size_t received = receiveSome(next, static_cast<std::size_t>(missing));
        next += received;
        missing -= static_cast<int>(received);
    }
    return std::max(length, 0);
}

void SocketWrapper::close() {
    if (connected.exchange(false)) platform::sockets::shutdown(socket);
}
