// faulty-relay UPSTREAM_PORT FAULT...: stands between the provider and a
// server on the loopback (zarn-server) and passes every message on, except
// that on each connection it answers the first request of some kinds
// wrongly, as a faulty server might:
//   refuse TYPE   the first request of type code TYPE never reaches the
//                 server: its transaction ends with a 13020 error instead of
//                 the request's answers, and the next such request passes
//   misname-get   the answer to the first get names another workfile, in
//                 the folder of the one the request named
// Prints "listening on 127.0.0.1:PORT" first; relays one connection after
// another, each until one of its ends closes, until killed.
#include "tests/unit/exchange/ScriptedServer.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

struct Faults {
    std::set<std::int32_t> refused;  // request type codes
    bool misnameGet = false;
};

// The connection to the server, read through a ByteReader.
class Upstream final : public ByteSource {
public:
    explicit Upstream(int port) {
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("the server does not answer");
        int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Upstream() { ::close(socket); }

    std::size_t receiveSome(std::uint8_t* buffer, std::size_t capacity) override {
        ssize_t received = ::recv(socket, buffer, capacity, 0);
        if (received <= 0) throw std::runtime_error("closed");
        return static_cast<std::size_t>(received);
    }
    void send(const WireMessage& message) {
        auto bytes = encodeMessage(message);
        for (std::size_t sent = 0; sent < bytes.size();) {
            ssize_t part = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (part <= 0) throw std::runtime_error("the server's end is gone");
            sent += static_cast<std::size_t>(part);
        }
    }
    // Ends a read blocked on the connection.
    void shutDown() { ::shutdown(socket, SHUT_RDWR); }

private:
    int socket = -1;
};

void relay(ScriptedServer& provider, int upstreamPort, const Faults& faults) {
    Upstream server(upstreamPort);
    std::mutex lock;
    std::set<std::int32_t> refusedTransactions;

    std::thread answers([&] {
        ByteReader reader(server);
        bool misnamed = !faults.misnameGet;
        try {
            while (auto answer = ServerResponseFactory().createResponse(reader)) {
                std::int32_t type = answer->getMessageType();
                if (type == ServerResponseTransactionEnd::messageType) {
                    auto number = static_cast<ServerResponseTransactionEnd&>(*answer).transactionNumber.get();
                    std::lock_guard guard(lock);
                    if (refusedTransactions.erase(number)) {
                        ServerResponseError error;
                        error.errorMessage = "Refused by the relay.";
                        provider.send(error);
                    }
                } else if (type == ServerResponseGetRevision::messageType && !misnamed) {
                    auto& get = static_cast<ServerResponseGetRevision&>(*answer);
                    std::string name = get.workfileName.get();
                    get.workfileName = name.substr(0, name.find_last_of('\\') + 1) + "unasked.txt";
                    misnamed = true;
                }
                provider.send(*answer);
            }
        } catch (const std::exception&) {
            // Either end closed.
        }
    });

    std::set<std::int32_t> refusedOnce;
    std::int32_t transaction = -1;
    try {
        while (auto request = provider.next()) {
            std::int32_t type = request->getMessageType();
            if (type == ClientRequestTransactionBegin::messageType)
                transaction = static_cast<ClientRequestTransactionBegin&>(*request).transactionNumber.get();
            if (faults.refused.count(type) && refusedOnce.insert(type).second) {
                std::lock_guard guard(lock);
                refusedTransactions.insert(transaction);  // before its end can be answered
                continue;
            }
            server.send(*request);
        }
    } catch (const std::exception&) {
        // The server's end is gone.
    }
    server.shutDown();
    answers.join();
    provider.hangUp();  // a server that closed first is seen closed
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: faulty-relay UPSTREAM_PORT [refuse TYPE]... [misname-get]\n", stderr);
        return 2;
    }
    int upstreamPort = std::atoi(argv[1]);
    Faults faults;
    for (int i = 2; i < argc; ++i) {
        std::string fault = argv[i];
        if (fault == "refuse" && i + 1 < argc)
            faults.refused.insert(std::atoi(argv[++i]));
        else if (fault == "misname-get")
            faults.misnameGet = true;
        else {
            std::fprintf(stderr, "faulty-relay: unknown fault '%s'\n", fault.c_str());
            return 2;
        }
    }
    ScriptedServer provider;
    std::printf("listening on 127.0.0.1:%d\n", provider.port);
    std::fflush(stdout);
    for (;;) {
        try {
            provider.accept();
            relay(provider, upstreamPort, faults);
        } catch (const std::exception&) {
            // Nobody came within the accept's time, or the server cannot be reached.
        }
    }
}
