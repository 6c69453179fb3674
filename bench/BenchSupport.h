// What the benchmarks share: timing, the median of repeated runs, and a
// plain loopback TCP connection for the limits they are measured against.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

inline void sendAll(int socket, const std::uint8_t* data, std::size_t length) {
    for (std::size_t sent = 0; sent < length;) {
        ssize_t part = ::send(socket, data + sent, length - sent, MSG_NOSIGNAL);
        if (part <= 0) throw std::runtime_error("the loopback peer is gone");
        sent += static_cast<std::size_t>(part);
    }
}

// False when the other end closed the connection first.
inline bool receiveExactly(int socket, std::uint8_t* data, std::size_t length) {
    for (std::size_t received = 0; received < length;) {
        ssize_t part = ::recv(socket, data + received, length - received, 0);
        if (part <= 0) return false;
        received += static_cast<std::size_t>(part);
    }
    return true;
}

// Both ends of a loopback TCP connection, with no delay on either.
inline void connectLoopbackPair(int& client, int& peer) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    bool paired = ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                  ::listen(listener, 1) == 0 &&
                  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                  ::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                  (peer = ::accept(listener, nullptr, nullptr)) >= 0;
    ::close(listener);
    if (!paired) throw std::runtime_error("no loopback connection for the limit");
    int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A short pass, as CI runs it: a minimum time below 0.1 s, or a count of
// iterations ("10x").
inline bool shortPass(int argc, char** argv) {
    const std::string option = "--benchmark_min_time=";
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (!argument.starts_with(option)) continue;
        std::string value = argument.substr(option.size());
        if (value.ends_with('x')) return true;
        try {
            return std::stod(value) < 0.1;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}
