#include "platform/sockets.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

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

std::string errorText(int code) { return std::strerror(code); }

std::string resolveErrorText(int code) { return ::gai_strerror(code); }

// A blocked recv or send returns once the stream is shut down, so shutdown
// is the interrupt; the descriptor stays open until the destructor. A
// connect waits in slices and looks at the interrupt between them.
struct Stream::State {
    std::mutex lock;  // the descriptor changes while a connect tries endpoints
    int socket = -1;
    std::atomic<bool> interrupted{false};
};

namespace {
constexpr int connectSlice = 50;

bool setBlocking(int socket, bool blocking) {
    int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}
}  // namespace

Stream::Stream() : state(std::make_unique<State>()) {}

Stream::~Stream() {
    if (state->socket >= 0) ::close(state->socket);
}

bool Stream::connect(const Endpoint& endpoint, std::uint32_t timeoutMilliseconds) {
    int socket;
    {
        std::lock_guard guard(state->lock);
        if (state->socket >= 0) ::close(state->socket);
        state->socket = -1;
        if (state->interrupted) {
            errno = EINTR;
            return false;
        }
        state->socket = ::socket(endpoint.family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        socket = state->socket;
    }
    if (socket < 0 || !setBlocking(socket, false)) return false;
    const auto* peer = reinterpret_cast<const sockaddr*>(endpoint.address.data());
    if (::connect(socket, peer, static_cast<socklen_t>(endpoint.address.size())) != 0) {
        if (errno != EINPROGRESS) return false;
        for (std::uint32_t waited = 0;; waited += connectSlice) {
            if (state->interrupted) {
                errno = EINTR;
                return false;
            }
            if (waited >= timeoutMilliseconds) {
                errno = ETIMEDOUT;
                return false;
            }
            pollfd wanted{socket, POLLOUT, 0};
            int ready = ::poll(&wanted, 1, connectSlice);
            if (ready < 0 && errno != EINTR) return false;
            if (ready > 0) break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
        if (error != 0) {
            errno = error;
            return false;
        }
    }
    return setBlocking(socket, true);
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
    std::lock_guard guard(state->lock);
    state->interrupted = true;
    if (state->socket >= 0) ::shutdown(state->socket, SHUT_RDWR);
}

bool Stream::interrupted() const { return state->interrupted; }

}  // namespace platform::sockets
