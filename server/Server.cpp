#include "server/Server.h"

#include "server/Connection.h"
#include "server/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server {

namespace {

[[noreturn]] void failWith(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

std::string hostText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::string addressText(const sockaddr_in& address) {
    return hostText(address) + ":" + std::to_string(ntohs(address.sin_port));
}

sockaddr_in resolve(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); error != 0)
        throw std::runtime_error("cannot bind to " + host + ": " + ::gai_strerror(error));
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::freeaddrinfo(found);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

Server::Server(Store& store, const ServeOptions& options)
    : store_(store),
      options_(options),
      logins_(options.loginDelay),
      services_{store, hub_, logins_, options.serverName, options.limits.maxContentBytes} {
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    // Sends use MSG_NOSIGNAL; this covers standard output closed early.
    std::signal(SIGPIPE, SIG_IGN);
    signals_ = ::signalfd(-1, &stopping, SFD_CLOEXEC);
    endedThreads_ = ::eventfd(0, EFD_CLOEXEC);
    if (signals_ < 0 || endedThreads_ < 0) failWith("cannot wait for signals");

    sockaddr_in address = resolve(options.bindAddress, options.port);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // A restarted server takes its port back at once.
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        failWith("cannot listen on " + options.bindAddress + ":" + std::to_string(options.port));
    address_ = addressText(address);
    store_.setChangeObserver([this](const ArchiveChange& change, CommitNumber after) { hub_.publish(change, after); });
    // Whatever was left for a server that did not run: nobody to tell.
    store_.takeOutsideChanges();
}

Server::~Server() {
    store_.setChangeObserver({});
    for (int descriptor : {listener_, signals_, endedThreads_})
        if (descriptor >= 0) ::close(descriptor);
}

void Server::endSessionsOfRemovedUsers(const std::list<std::unique_ptr<Connection>>& connections) {
    try {
        for (const auto& user : store_.takeOutsideChanges())
            for (const auto& connection : connections)
                if (connection->user() == user) connection->end("user " + printable(user) + " was removed");
    } catch (const std::exception& error) {
        logLine(std::string("cannot take the changes of other processes: ") + error.what());
    }
}

void Server::run() {
    logLine("serving as " + options_.serverName + " on " + address_);
    std::list<std::unique_ptr<Connection>> connections;
    auto connectionEnded = [this] {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(endedThreads_, &one, sizeof one);
    };
    int signal = 0;
    auto watched = std::chrono::steady_clock::now();
    for (unsigned long number = 1; signal == 0;) {
        pollfd ready[] = {{signals_, POLLIN, 0}, {endedThreads_, POLLIN, 0}, {listener_, POLLIN, 0}};
        if (::poll(ready, 3, static_cast<int>(kWatchInterval.count())) < 0) {
            if (errno == EINTR) continue;
            failWith("poll failed");
        }
        if (auto now = std::chrono::steady_clock::now(); now - watched >= kWatchInterval) {
            watched = now;
            endSessionsOfRemovedUsers(connections);
        }
        if (ready[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals_, &info, sizeof info) == sizeof info) signal = static_cast<int>(info.ssi_signo);
        }
        if (ready[1].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto taken = ::read(endedThreads_, &count, sizeof count);
            connections.remove_if([](const std::unique_ptr<Connection>& connection) { return connection->ended(); });
        }
        if (signal == 0 && (ready[2].revents & POLLIN)) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            int socket = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
            if (socket < 0) {
                // The client gave up before we took it, or descriptors ran
                // out; the others go on. Out of descriptors, the listener
                // stays readable: pause rather than spin.
                logLine(std::string("accept failed: ") + std::strerror(errno));
                if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            int on = 1;
            // Every message is one send; waiting to fill segments only stalls exchanges.
            ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::string name = "connection " + std::to_string(number++) + " from " + addressText(peer);
            logLine(name + ": opened");
            auto& connection = connections.emplace_back(std::make_unique<Connection>(
                socket, std::move(name), hostText(peer), services_, options_.limits, connectionEnded));
            try {
                connection->start();
            } catch (const std::system_error& error) {
                connection->end(std::string("no thread for it: ") + error.what());
                connections.pop_back();
            }
        }
    }
    auto open = std::count_if(connections.begin(), connections.end(),
                              [](const std::unique_ptr<Connection>& connection) { return !connection->ended(); });
    logLine(std::string("stopping on ") + ::strsignal(signal) + ", closing " + std::to_string(open) + " connection(s)");
    ::close(listener_);
    listener_ = -1;
    for (auto& connection : connections) connection->end("the server stops");
    connections.clear();
    logLine("stopped");
}

}  // namespace server
