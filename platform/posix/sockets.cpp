#include "platform/sockets.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform::sockets {

namespace {
// The most one send call hands over. A blocking send returns only when all it
// was given is queued, so a smaller call shows a slow reader's progress sooner.
constexpr std::size_t sendChunk = 64 * 1024;
constexpr std::size_t maxParts = 64;
}  // namespace

bool startup() { return true; }
void cleanup() {}

int lastError() { return errno; }

int resolve(const std::string& host, std::uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0) return result;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return 0;
}

// A blocked recv or send returns once the stream is shut down, so shutdown
// is the interrupt; the descriptor stays open until the destructor.
struct Stream::State {
    int socket = -1;
};

Stream::Stream() : state(std::make_unique<State>()) {}

Stream::~Stream() {
    if (state->socket >= 0) ::close(state->socket);
}

bool Stream::open() {
    state->socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return state->socket >= 0;
}

bool Stream::connect(std::uint32_t address, std::uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    if (::connect(state->socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return true;
    if (errno != EINTR) return false;
    // An interrupted connect goes on in the background: calling connect
    // again would fail. Wait for its outcome instead.
    pollfd wanted{state->socket, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&wanted, 1, -1);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    if (ready < 0 || ::getsockopt(state->socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    errno = error;
    return error == 0;
}

std::ptrdiff_t Stream::send(const ConstBuffer* parts, std::size_t count) {
    iovec vectors[maxParts];
    std::size_t used = 0, total = 0;
    for (; used < count && used < maxParts && total < sendChunk; ++used) {
        std::size_t length = std::min(parts[used].length, sendChunk - total);
        vectors[used] = {const_cast<void*>(parts[used].data), length};
        total += length;
    }
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = used;
    std::ptrdiff_t sent;
    do {
        sent = ::sendmsg(state->socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

std::ptrdiff_t Stream::recv(void* buffer, std::size_t capacity) {
    std::ptrdiff_t received;
    do {
        received = ::recv(state->socket, buffer, capacity, 0);
    } while (received < 0 && errno == EINTR);
    return received;
}

void Stream::interrupt() {
    if (state->socket >= 0) ::shutdown(state->socket, SHUT_RDWR);
}

}  // namespace platform::sockets
