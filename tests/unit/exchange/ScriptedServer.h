// A server for the connection tests that says exactly what a test scripts,
// when the test says it: it accepts the provider's connections on a loopback
// port, reads its requests with the protocol's own factory and writes the
// answers a test builds. Only the heartbeats it meets while it waits for a
// request it answers by itself. Its waits are scaled for the build.
#pragma once

#include "protocol/ByteReader.h"
#include "protocol/MessageFactories.h"
#include "tests/Patience.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

class ScriptedServer {
public:
    ScriptedServer() { listen(0); }
    ~ScriptedServer() {
        hangUp();
        if (listener >= 0) ::close(listener);
    }

    // Waits for the provider's next connection (and drops the current one).
    void accept() {
        hangUp();
        if (!readable(listener, 10000)) throw std::runtime_error("the provider did not connect");
        connection = ::accept(listener, nullptr, nullptr);
        int on = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        source = std::make_unique<Source>(connection);
        reader = std::make_unique<ByteReader>(*source);
    }
    // From now on reads at most `bytes` at a time with a pause after each,
    // through a receive buffer of that size: a server on a slow link.
    void readSlowly(std::size_t bytes, int pauseMilliseconds) {
        int size = static_cast<int>(bytes);
        ::setsockopt(connection, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        source->chunk = bytes;
        source->pause = pauseMilliseconds;
    }
    // Whether the provider opens another connection within the time.
    bool connectionPending(int milliseconds) { return readable(listener, milliseconds); }
    // Whether bytes the provider sent wait to be read within the time.
    bool bytesWaiting(int milliseconds) { return readable(connection, milliseconds); }

    // The next request, or nothing when the provider closed the connection.
    std::unique_ptr<ClientRequestMessage> next() {
        try {
            return ClientRequestFactory().createRequest(*reader);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    // The next request, which must be of the given type. The provider's
    // heartbeats go out whenever its interval says, between any two of its
    // other requests: one met on the way is answered, as a server does.
    template <class Request>
    std::unique_ptr<Request> expect() {
        for (;;) {
            auto request = next();
            if (!request) throw std::runtime_error("the connection ended before a request");
            const std::int32_t type = request->getMessageType();
            if (type == Request::messageType) return std::unique_ptr<Request>(static_cast<Request*>(request.release()));
            if (type != ClientRequestHeartBeat::messageType)
                throw std::runtime_error("request " + std::to_string(type) + " instead of " +
                                         std::to_string(Request::messageType));
            ServerResponseHeartBeat answer;
            answer.serverName = static_cast<const ClientRequestHeartBeat&>(*request).serverName;
            send(answer);
        }
    }
    // True when the provider closes the connection within the time, with
    // nothing more sent.
    bool closedByProvider(int milliseconds) {
        if (!readable(connection, milliseconds)) return false;
        std::uint8_t byte;
        return ::recv(connection, &byte, 1, MSG_PEEK) == 0;
    }

    void send(const WireMessage& message) { sendBytes(encodeMessage(message)); }
    void sendBytes(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard guard(sending);
        for (std::size_t sent = 0; sent < bytes.size();) {
            ssize_t part = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (part <= 0) throw std::runtime_error("the provider's end is gone");
            sent += static_cast<std::size_t>(part);
        }
    }
    void hangUp() {
        if (connection >= 0) ::close(connection);
        connection = -1;
        reader.reset();
        source.reset();
    }
    // A server that is gone: the connection dropped, new ones refused.
    void goAway() {
        hangUp();
        ::close(listener);
        listener = -1;
    }
    // Back on its port after goAway.
    void comeBack() { listen(static_cast<std::uint16_t>(port)); }

    int port = 0;

private:
    void listen(std::uint16_t wanted) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(wanted);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        port = ntohs(address.sin_port);
    }

    class Source final : public ByteSource {
    public:
        explicit Source(int socket) : socket(socket) {}
        std::size_t receiveSome(std::uint8_t* buffer, std::size_t capacity) override {
            ssize_t received = ::recv(socket, buffer, std::min(capacity, chunk), 0);
            if (received <= 0) throw std::runtime_error("closed");
            if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            return static_cast<std::size_t>(received);
        }

        std::size_t chunk = SIZE_MAX;
        int pause = 0;

    private:
        int socket;
    };

    static bool readable(int socket, int milliseconds) {
        pollfd wanted{socket, POLLIN, 0};
        return ::poll(&wanted, 1, scaled(milliseconds)) == 1;
    }

    int listener = -1;
    int connection = -1;
    std::unique_ptr<Source> source;
    std::unique_ptr<ByteReader> reader;
    std::mutex sending;
};
