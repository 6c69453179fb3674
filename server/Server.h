// `zarn-server serve`: accepts clients on one TCP port (IPv4 or IPv6) and
// gives each a Connection, up to a limit, until SIGINT or SIGTERM. Then it
// closes the listener, stops every connection's reading, lets each send
// what it was answered (within the send time-out) and joins every thread
// before run returns.
#pragma once

#include "server/Connection.h"
#include "server/NotificationHub.h"
#include "server/Store.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace server {

struct ServeOptions {
    std::string bindAddress = "127.0.0.1";  // "::" for every IPv6 and IPv4 address
    std::uint16_t port = 9889;  // 0: any free port
    std::string serverName = "zarn-server";
    ConnectionLimits limits;
    // The wait of the first login after a refused one of the same user or connection.
    Milliseconds loginDelay{1000};
    // Connections beyond it are closed as soon as they are taken.
    std::size_t maxConnections = 1000;
};

class Server {
public:
    // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, which every
    // thread it starts from then on inherits, so that run alone takes them.
    // Called before anything starts a thread: the store's own included.
    static void holdStopSignals();
    // Holds them too. Listens at once; throws when it cannot.
    Server(Store& store, const ServeOptions& options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The address and port taken, as "127.0.0.1:40123" or "[::]:40123".
    const std::string& address() const { return address_; }
    // Serves until SIGINT or SIGTERM; SIGHUP reopens the log file.
    void run();

private:
    // How often the store is asked for what other processes changed.
    static constexpr std::chrono::milliseconds kWatchInterval{250};

    using Connections = std::list<std::unique_ptr<Connection>>;

    void endSessionsOfRemovedUsers(const Connections& connections);
    // Takes one client from the listener, or closes it at the limit.
    void accept(Connections& connections, unsigned long number);

    Store& store_;
    NotificationHub hub_;
    ServeOptions options_;
    LoginThrottle logins_;
    Services services_;
    int listener_ = -1;
    int signals_ = -1;
    int endedThreads_ = -1;  // an eventfd counting connection threads that ended
    std::string address_;
    std::size_t refusedAtLimit_ = 0;  // since the limit was last reached
};

}  // namespace server
