/*
 * Moves bytes over one blocking stream and turns each failed call into an exception. connect walks
 * the resolved endpoints until one answers; sendAll and Read then loop over calls that may move
 * less than asked. Progress is stamped in lastActivity, and that stamp and the connected flag are
 * atomics, so other threads can read them during a transfer.
 */
#include "provider/connection/SocketWrapper.h"

#include "provider/config/Log.h"

#include <algorithm>
#include <chrono>

// Steady time does not jump when the system clock is set, so only differences between two of these
// values mean anything.
std::int64_t SocketWrapper::now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SocketWrapper::connect(const std::string& host, int port) {
    namespace sockets = platform::sockets;
    std::vector<sockets::Endpoint> endpoints;
    // Tested before the cast to 16 bits, which would turn 65537 into port 1.
    if (port <= 0 || port > 65535)
        throw SocketWrapperException(0, "Connect failed.", formatText("the port %d is not a port number", port));
    if (int error = sockets::resolve(host, static_cast<std::uint16_t>(port), endpoints); error != 0)
        throw SocketWrapperException(error, "Failed to resolve host",
                                     formatText("the server name '%s' does not resolve: %s", host.c_str(),
                                                sockets::resolveErrorText(error).c_str()));
    int error = 0;
    std::string failures;
    for (const sockets::Endpoint& endpoint : endpoints) {
        if (stream.connect(endpoint, connectTimeout)) {
            // Stamped before the flag is set, so a thread that sees the connection up never reads
            // an older stamp.
            lastActivity = now();
            connected = true;
            return true;
        }
        error = sockets::lastError();
        failures += formatText("%s%s: %s", failures.empty() ? "" : "; ", endpoint.text().c_str(),
                               sockets::errorText(error).c_str());
        // After close() the remaining addresses are not tried.
        if (stream.interrupted()) break;
    }
    throw SocketWrapperException(error, "Connect failed.",
                                 formatText("could not connect to %s port %d (%s)", host.c_str(), port,
                                            failures.c_str()));
}

void SocketWrapper::sendAll(std::vector<std::span<const std::uint8_t>> parts) {
    std::vector<platform::sockets::ConstBuffer> buffers;
    // An empty part at the end would hang the loop below: a send that takes 0 bytes skips the
    // inner loop, the only place where first advances.
    for (auto part : parts)
        if (!part.empty()) buffers.push_back({part.data(), part.size()});
    // The first call only fills the system's buffer, which proves nothing
    // of the peer; each later one was let through because the peer read.
    for (std::size_t first = 0, calls = 0; first < buffers.size(); ++calls) {
        std::ptrdiff_t sent = stream.send(&buffers[first], buffers.size() - first);
        if (sent < 0) throw SocketWrapperException(platform::sockets::lastError(), "Network failure: sendData()");
        if (calls > 0) lastActivity = now();
        // A send may stop inside a part. With parts of 10 and 20 bytes and 15 sent, the first is
        // used up and the second keeps 15 bytes from offset 5, where the next send starts.
        for (auto taken = static_cast<std::size_t>(sent); taken > 0;) {
            platform::sockets::ConstBuffer& part = buffers[first];
            std::size_t step = std::min(taken, part.length);
            part.data = static_cast<const std::uint8_t*>(part.data) + step;
            part.length -= step;
            taken -= step;
            if (part.length == 0) ++first;
        }
    }
}

void SocketWrapper::sendAll(const std::uint8_t* data, std::size_t length) { sendAll({{data, length}}); }

int SocketWrapper::sendData(const void* buffer, int length) {
    // A negative length would become a huge size_t in the cast below.
    if (length <= 0) return 0;
    sendAll(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(length));
    return length;
}

std::size_t SocketWrapper::receiveSome(std::uint8_t* buffer, std::size_t capacity) {
    std::ptrdiff_t received = stream.recv(buffer, capacity);
    // 0 is an orderly close by the peer: the stream has ended all the same.
    if (received <= 0)
        throw SocketWrapperException(received < 0 ? platform::sockets::lastError() : 0, "Network failure: Read()");
    lastActivity = now();
    return static_cast<std::size_t>(received);
}

int SocketWrapper::Read(void* buffer, int length) {
    auto* next = static_cast<std::uint8_t*>(buffer);
    // Asks for no more than is missing, so bytes after the requested length stay in the stream.
    // Each pass advances, because receiveSome throws rather than return 0.
    for (int missing = length; missing > 0;) {
        std::size_t received = receiveSome(next, static_cast<std::size_t>(missing));
        next += received;
        missing -= static_cast<int>(received);
    }
    return std::max(length, 0);
}

// Also before or during the connect, which then fails at once.
void SocketWrapper::close() {
    // Cleared first, so a thread whose call the interrupt ends already finds isConnected() false.
    connected = false;
    stream.interrupt();
}
