// A link with latency: a relay on the loopback between the provider and a
// server, which hands on every byte each way `delay` after it arrived, in
// order (a delayed byte stream, whatever the messages in it). Each
// connection to the relay gets one to the server; a direction that closes is
// closed on the other side once its delayed bytes are out.
#pragma once

#include "BenchSupport.h"

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

class DelayRelay {
public:
    DelayRelay(std::uint16_t upstreamPort, std::chrono::microseconds delay) : upstreamPort(upstreamPort), delay(delay) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 16) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the relay cannot listen");
        listeningPort = ntohs(address.sin_port);
        acceptor = std::thread([this] { acceptLoop(); });
    }
    ~DelayRelay() {
        stopping = true;
        acceptor.join();
        ::close(listener);
        std::lock_guard guard(lock);
        for (Link& link : links) link.stop();
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    std::uint16_t port() const { return listeningPort; }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static void noDelay(int socket) {
        int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    // One direction: a reader that stamps what arrives, a writer that hands
    // it on when its time has come.
    class Pipe {
    public:
        Pipe(int from, int to, std::chrono::microseconds delay) : from(from), to(to), delay(delay) {
            reader = std::thread([this] { read(); });
            writer = std::thread([this] { write(); });
        }
        void join() {
            reader.join();
            writer.join();
        }

    private:
        struct Chunk {
            Clock::time_point due;
            std::vector<std::uint8_t> bytes;  // empty: the end of the stream
        };
        void read() {
            for (;;) {
                std::vector<std::uint8_t> bytes(64 * 1024);
                ssize_t received = ::recv(from, bytes.data(), bytes.size(), 0);
                bytes.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
                {
                    std::lock_guard guard(lock);
                    chunks.push_back({Clock::now() + delay, std::move(bytes)});
                }
                arrived.notify_one();
                if (received <= 0) return;
            }
        }
        void write() {
            for (;;) {
                Chunk chunk;
                {
                    std::unique_lock guard(lock);
                    arrived.wait(guard, [this] { return !chunks.empty(); });
                    chunk = std::move(chunks.front());
                    chunks.pop_front();
                }
                std::this_thread::sleep_until(chunk.due);
                if (chunk.bytes.empty()) {
                    ::shutdown(to, SHUT_WR);
                    return;
                }
                try {
                    sendAll(to, chunk.bytes.data(), chunk.bytes.size());
                    continue;
                } catch (const std::exception&) {
                    ::shutdown(from, SHUT_RD);  // nobody takes what comes from there any more
                }
                // What still arrives is dropped until the reader ends.
                for (;;) {
                    std::unique_lock guard(lock);
                    arrived.wait(guard, [this] { return !chunks.empty(); });
                    bool end = chunks.back().bytes.empty();
                    chunks.clear();
                    if (end) return;
                }
            }
        }

        const int from, to;
        const std::chrono::microseconds delay;
        std::mutex lock;
        std::condition_variable arrived;
        std::deque<Chunk> chunks;
        std::thread reader, writer;
    };

    struct Link {
        int client, server;
        std::unique_ptr<Pipe> up, down;
        void stop() {
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(server, SHUT_RDWR);
            up->join();
            down->join();
            ::close(client);
            ::close(server);
        }
    };

    void acceptLoop() {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0) continue;
            int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = loopback(upstreamPort);
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            noDelay(client);
            noDelay(server);
            std::lock_guard guard(lock);
            links.push_back({client, server, std::make_unique<Pipe>(client, server, delay),
                             std::make_unique<Pipe>(server, client, delay)});
        }
    }

    const std::uint16_t upstreamPort;
    const std::chrono::microseconds delay;
    int listener = -1;
    std::uint16_t listeningPort = 0;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::list<Link> links;
    std::thread acceptor;
};
