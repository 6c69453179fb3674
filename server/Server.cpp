/*
 * Listens on one TCP port and runs a single loop that polls three descriptors: a signalfd for the
 * stop signals, an eventfd that is written as connection threads end, and the listener. The
 * constructor sets up signals, socket and store hooks in that order, so a server that was
 * constructed can be run at once. Each client taken becomes a Connection in a list that only the
 * thread in run touches, so the list needs no lock. On a stop signal the loop ends, the listener
 * closes first, and then the connections are stopped and destroyed.
 */
#include "server/Server.h"

#include "server/Log.h"
#include "server/WireRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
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

// Reads errno, so it has to be called right after the system call that failed, before another call
// can overwrite it.
[[noreturn]] void failWith(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The host part: an IPv4 client of an IPv6 listener as IPv4.
std::string hostText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
        return text;
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
        ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
    else
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return text;
}

std::string addressText(const sockaddr_storage& address) {
    std::string host = hostText(address);
    // Only IPv6 text holds a colon, and it needs brackets to part it from the port: "::" with port
    // 9889 gives [::]:9889, while a mapped IPv4 client stays without them.
    bool v6 = host.find(':') != std::string::npos;
    auto port = address.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(address).sin_port
                                             : reinterpret_cast<const sockaddr_in6&>(address).sin6_port;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(ntohs(port));
}

sockaddr_storage resolve(const std::string& host, std::uint16_t port, socklen_t& length) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0)
        throw std::runtime_error("cannot bind to " + host + ": " + ::gai_strerror(error));
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    length = found->ai_addrlen;
    ::freeaddrinfo(found);
    return address;
}

void setOption(int socket, int level, int name, int value) { ::setsockopt(socket, level, name, &value, sizeof value); }

// One set for both the thread mask and the signalfd: a signal the descriptor watches but the
// thread does not block would still take its ordinary action.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

void Server::holdStopSignals() {
    sigset_t stopping = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
}

Server::Server(Store& store, const ServeOptions& options)
    : store_(store),
      hub_(store),
      options_(options),
      logins_(options.loginDelay),
      services_{store, hub_, logins_, options.serverName, options.limits.maxContentBytes} {
    holdStopSignals();
    // Sends use MSG_NOSIGNAL; this covers standard output closed early.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopping = stopSignals();
    signals_ = ::signalfd(-1, &stopping, SFD_CLOEXEC);
    endedThreads_ = ::eventfd(0, EFD_CLOEXEC);
    if (signals_ < 0 || endedThreads_ < 0) failWith("cannot wait for signals");

    socklen_t length = 0;
    sockaddr_storage address = resolve(options.bindAddress, options.port, length);
    listener_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) failWith("cannot listen on " + options.bindAddress);
    // A restarted server takes its port back at once; "::" takes IPv4 too.
    setOption(listener_, SOL_SOCKET, SO_REUSEADDR, 1);
    if (address.ss_family == AF_INET6) setOption(listener_, IPPROTO_IPV6, IPV6_V6ONLY, 0);
    // getsockname overwrites the address that was asked for with the one taken, which is how port
    // 0 turns into the real port in address_.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, SOMAXCONN) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        failWith("cannot listen on " + options.bindAddress + " port " + std::to_string(options.port));
    address_ = addressText(address);
    // A store that cannot serve reads is better found now than by a client.
    store_.openReadConnections();
    store_.setHeaderEncoder(encodedRevisionHeaders);
    store_.setChangeObserver([this](const ArchiveChange& change, CommitNumber after) { hub_.publish(change, after); });
    // Whatever was left for a server that did not run: nobody to tell.
    store_.takeOutsideChanges();
}

Server::~Server() {
    // The observer holds a pointer to this server, so it is removed before hub_ is destroyed.
    store_.setChangeObserver({});
    for (int descriptor : {listener_, signals_, endedThreads_})
        if (descriptor >= 0) ::close(descriptor);
}

void Server::endSessionsOfRemovedUsers(const Connections& connections) {
    // A user may hold several connections, so the whole list is searched for each name. A failure
    // is only logged, and run asks again at its next watch.
    try {
        for (const auto& user : store_.takeOutsideChanges())
            for (const auto& connection : connections)
                if (connection->user() == user) connection->end("user " + user + " was removed");
    } catch (const std::exception& error) {
        logLine({"cannot take the changes of other processes: ", error.what()});
    }
}

void Server::accept(Connections& connections, unsigned long number) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int socket = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (socket < 0) {
        // The client gave up before we took it, or descriptors ran out; the
        // others go on. Out of descriptors, the listener stays readable:
        // pause rather than spin.
        int error = errno;
        logLine({"accept failed: ", std::strerror(error)});
        if (error == EMFILE || error == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
    }
    if (connections.size() >= options_.maxConnections) {
        // Only the first refusal of a stretch is logged: forty clients closed at the limit give
        // one line here and, when the next client is taken, one that says 40.
        if (refusedAtLimit_++ == 0)
            logLine({"connection limit of ", Decimal(static_cast<std::int64_t>(options_.maxConnections)),
                     " reached: new connections are closed until one ends"});
        ::close(socket);
        return;
    }
    if (refusedAtLimit_ > 0) {
        logLine({"below the connection limit again; ", Decimal(static_cast<std::int64_t>(refusedAtLimit_)),
                 " connection(s) were closed meanwhile"});
        refusedAtLimit_ = 0;
    }
    // Every message is one send: waiting to fill segments only stalls
    // exchanges. A peer that vanished is noticed within two minutes.
    setOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    // 60 + 6 * 10 = 120 seconds: the idle time, then six unanswered probes ten seconds apart.
    setOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, 60);
    setOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, 10);
    setOption(socket, IPPROTO_TCP, TCP_KEEPCNT, 6);
    try {
        std::string name = "connection " + std::to_string(number) + " from " + addressText(peer);
        logBeforeLogin({name, ": opened"});
        // Only wakes the poll in run and leaves the removal of the connection to that thread.
        auto connectionEnded = [this] {
            std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(endedThreads_, &one, sizeof one);
        };
        connections.push_back(std::make_unique<Connection>(socket, std::move(name), services_,
                                                           options_.limits, connectionEnded));
    } catch (const std::exception& error) {
        // Out of memory, most likely: this client goes, the server stays.
        logLine({"cannot take a connection: ", error.what()});
        ::close(socket);
        return;
    }
    try {
        // The connection is in the list by now, so a failed start has to take it out again; back()
        // is still the new one because no other thread changes the list.
        connections.back()->start();
    } catch (const std::exception& error) {
        connections.back()->end("no thread for it: ", error.what());
        connections.pop_back();
    }
}

void Server::run() {
    logLine({"serving as ", options_.serverName, " on ", address_, " from ", store_.description()});
    Connections connections;
    int signal = 0;
    auto watched = std::chrono::steady_clock::now();
    for (unsigned long number = 1; signal == 0;) {
        pollfd ready[] = {{signals_, POLLIN, 0}, {endedThreads_, POLLIN, 0}, {listener_, POLLIN, 0}};
        if (::poll(ready, 3, static_cast<int>(kWatchInterval.count())) < 0) {
            if (errno == EINTR) continue;
            failWith("poll failed");
        }
        // The poll time-out keeps this watch going while nothing happens. Under traffic poll
        // returns early, so the elapsed time is checked too; else a busy server would ask the
        // store at each event.
        if (auto now = std::chrono::steady_clock::now(); now - watched >= kWatchInterval) {
            watched = now;
            endSessionsOfRemovedUsers(connections);
        }
        if (ready[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals_, &info, sizeof info) == sizeof info) signal = static_cast<int>(info.ssi_signo);
            if (signal == SIGHUP) {
                // A log rotation: the file is opened again under its name.
                if (auto reopened = reopenLogFile(); !reopened.empty()) logLine({reopened});
                // Back to 0 keeps the loop running; a signal other than SIGHUP stays set and ends
                // it.
                signal = 0;
            }
        }
        if (ready[1].revents & POLLIN) {
            std::uint64_t count;
            // Reading takes the whole count and sets it back to 0, so three threads that ended
            // together cost one pass. Left unread, it would make each poll return at once.
            [[maybe_unused]] auto taken = ::read(endedThreads_, &count, sizeof count);
            connections.remove_if([](const std::unique_ptr<Connection>& connection) { return connection->ended(); });
        }
        // A stop signal seen in this round leaves a waiting client untaken. The number also
        // advances for a client that is refused, so the names in the log may skip some.
        if (signal == 0 && (ready[2].revents & POLLIN)) accept(connections, number++);
    }
    auto open = std::count_if(connections.begin(), connections.end(),
                              [](const std::unique_ptr<Connection>& connection) { return !connection->ended(); });
    logLine({"stopping on ", ::strsignal(signal), ", closing ", Decimal(open), " connection(s)"});
    ::close(listener_);
    // Tells the destructor that this descriptor is closed already, since its number may belong to
    // something else by then.
    listener_ = -1;
    // Nothing more is read; what was answered, changes that committed
    // included, is still sent before each connection closes.
    for (auto& connection : connections) connection->stop();
    // All were told to stop before the first is destroyed, so they finish side by side instead of
    // one after another.
    connections.clear();
    logLine({"stopped"});
}

}  // namespace server
