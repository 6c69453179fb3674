// The far end of a SocketWrapper in the tests: a listening loopback socket
// and the one connection it accepts, driven with plain BSD calls.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

// The constructor already listens, so a client can finish connecting before accept() is called,
// even on the same thread. Call accept() before send() or receive(), which work on the accepted
// connection.
class LoopbackPeer {
public:
    // family: AF_INET (127.0.0.1) or AF_INET6 (::1); backlog: connections
    // the system completes before this accepts them.
    explicit LoopbackPeer(int family = AF_INET, int backlog = 1) {
        listener = ::socket(family, SOCK_STREAM, 0);
        sockaddr_storage address{};
        socklen_t length;
        if (family == AF_INET6) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof v6;
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof v4;
        }
        // The port in the address is still 0, so bind lets the system pick a free one; getsockname
        // then writes the chosen port back into the same address.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, backlog) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    ~LoopbackPeer() {
        closeConnection();
        ::close(listener);
    }

    // A port nothing listens on.
    static int closedPort() {
        // The port number is copied out before the peer's destructor closes the listener, so a
        // later connect to it is refused.
        LoopbackPeer peer;
        return peer.port;
    }

    void accept() {
        connection = ::accept(listener, nullptr, nullptr);
        // Without TCP_NODELAY the system may hold back small sends to merge them, which would
        // delay a test that sends single bytes.
        int on = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    void closeConnection() {
        if (connection >= 0) ::close(connection);
        // Resetting to -1 turns a second call into a no-op, such as the destructor's after a test
        // has closed the connection itself.
        connection = -1;
    }
    void send(const std::vector<std::uint8_t>& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE
            // that ends the process. One call may take only part of the bytes, hence the loop.
            ssize_t part = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (part <= 0) throw std::runtime_error("peer send failed");
            sent += static_cast<std::size_t>(part);
        }
    }
    std::vector<std::uint8_t> receive(std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t received = 0; received < length;) {
            ssize_t part = ::recv(connection, bytes.data() + received, length - received, 0);
            // A result of 0 means the other end closed; the requested length can then no longer
            // arrive, so it counts as a failure too.
            if (part <= 0) throw std::runtime_error("peer receive failed");
            received += static_cast<std::size_t>(part);
        }
        return bytes;
    }

    int port = 0;

private:
    int listener = -1;
    int connection = -1;
};
