#include "server/Connection.h"

#include "protocol/ByteReader.h"
#include "protocol/MessageFactories.h"
#include "server/Log.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// The client closed its end, or the socket failed: nothing wrong was read.
class ConnectionEnded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The client broke a limit: it is dropped, with nothing more sent.
class LimitBroken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes the client's end has acknowledged so far.
std::uint64_t acknowledgedBytes(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? info.tcpi_bytes_acked : 0;
}

// Whether the socket takes more bytes (or has failed, which the next send
// tells) within the time.
bool writableWithin(int socket, Milliseconds wait) {
    pollfd ready{socket, POLLOUT, 0};
    int found = ::poll(&ready, 1, static_cast<int>(std::clamp<Milliseconds::rep>(wait.count(), 0, INT_MAX)));
    return found != 0;  // an interrupted poll: the caller looks again
}

using Messages = std::span<const std::span<const std::uint8_t>>;

// Where a send of many messages is: its first byte not yet sent.
struct SendPosition {
    std::size_t next = 0, offset = 0;
};

// One system call for as much of the messages from `at` as the socket takes
// now, without waiting; `at` moves past it. The call's result.
ssize_t sendFrom(int socket, Messages messages, SendPosition& at) {
    iovec parts[64];
    int count = 0;
    for (std::size_t i = at.next; i < messages.size() && count < 64; ++i, ++count) {
        std::size_t skip = i == at.next ? at.offset : 0;
        parts[count] = {const_cast<std::uint8_t*>(messages[i].data()) + skip, messages[i].size() - skip};
    }
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t sent = ::sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
    for (auto left = static_cast<std::size_t>(std::max<ssize_t>(sent, 0)); left > 0;) {
        std::size_t rest = messages[at.next].size() - at.offset;
        if (left < rest) {
            at.offset += left;
            left = 0;
        } else {
            left -= rest;
            ++at.next;
            at.offset = 0;
        }
    }
    return sent;
}

std::string seconds(Milliseconds duration) {
    auto count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// The socket as the request reader sees it, with the bounds of the request
// being read: how many bytes it may take (counted from when it began, so
// that a request over the bound is refused before it is held, whatever
// bytes of the next one arrived with it), and until when.
class SocketSource final : public ByteSource {
public:
    // `beforeWait` runs whenever the bytes read so far are used up.
    SocketSource(int socket, Milliseconds idleTimeout, std::size_t& received, std::function<void()> beforeWait)
        : socket_(socket), idleTimeout_(idleTimeout), received_(received), beforeWait_(std::move(beforeWait)) {}

    void expect(std::size_t allowance, Clock::time_point deadline, const char* afterDeadline) {
        allowance_ = allowance;
        bound_ = allowance;
        deadline_ = deadline;
        afterDeadline_ = afterDeadline;
    }

    std::size_t receiveSome(std::uint8_t* buffer, std::size_t capacity) override {
        if (allowance_ == 0) throw LimitBroken("bad input: a request of more than " + std::to_string(bound_) + " bytes");
        beforeWait_();
        waitForBytes();
        ssize_t received;
        do {
            received = ::recv(socket_, buffer, std::min(capacity, allowance_), 0);
        } while (received < 0 && errno == EINTR);
        if (received == 0) throw ConnectionEnded("by the client");
        if (received < 0) throw ConnectionEnded(std::string("receive failed: ") + std::strerror(errno));
        allowance_ -= static_cast<std::size_t>(received);
        received_ += static_cast<std::size_t>(received);
        return static_cast<std::size_t>(received);
    }

private:
    void waitForBytes() {
        for (;;) {
            auto now = Clock::now();
            bool deadlineFirst = deadline_ < now + idleTimeout_;
            auto wait = std::chrono::ceil<Milliseconds>((deadlineFirst ? deadline_ : now + idleTimeout_) - now);
            pollfd ready{socket_, POLLIN, 0};
            int found = ::poll(&ready, 1, static_cast<int>(std::max<Milliseconds::rep>(0, wait.count())));
            if (found > 0) return;
            if (found < 0 && errno == EINTR) continue;
            if (found < 0) throw ConnectionEnded(std::string("poll failed: ") + std::strerror(errno));
            throw LimitBroken(deadlineFirst ? afterDeadline_ : "sent nothing for " + seconds(idleTimeout_));
        }
    }

    int socket_;
    Milliseconds idleTimeout_;
    std::size_t& received_;
    std::function<void()> beforeWait_;
    std::size_t allowance_ = 0, bound_ = 0;
    Clock::time_point deadline_ = Clock::time_point::max();
    const char* afterDeadline_ = "";
};


}  // namespace

Connection::Connection(int socket, std::string name, const Services& services,
                       const ConnectionLimits& limits, std::function<void()> onEnded)
    : socket_(socket),
      name_(std::move(name)),
      limits_(limits),
      loginDeadline_(Clock::now() + limits.loginTimeout),
      store_(services.store),
      hub_(services.hub),
      session_(services, *this, *this, *this, name_),
      onEnded_(std::move(onEnded)) {}

Connection::~Connection() {
    if (!stopping_) end("destroyed");
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
    if (dropped_) {
        // A reset: what the kernel still holds for the client goes too.
        linger reset{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::close(socket_);
}

void Connection::start() {
    writer_ = std::thread([this] { writeAnswers(); });
    reader_ = std::thread([this] { readRequests(); });
}

void Connection::stop() {
    stopping_ = true;
    queue_.stopReading();
    stop_.request_stop();
    // Wakes the reader in poll or recv with the end of the stream.
    ::shutdown(socket_, SHUT_RD);
}

void Connection::end(std::string_view reason, std::string_view detail) {
    if (!ending_) dropped_ = true;
    logEnd(reason, detail);
    queue_.close();
    stop_.request_stop();
    // Wakes a thread blocked in recv or send; the descriptor stays ours
    // until the destructor, so it cannot be reused under them.
    ::shutdown(socket_, SHUT_RDWR);
}

void Connection::logEnd(std::string_view reason, std::string_view detail) {
    if (ending_.exchange(true)) return;
    if (session_.loggedIn())
        logLine({name_, ": closed: ", reason, detail});
    else
        logBeforeLogin({name_, ": closed: ", reason, detail});
}

void Connection::notify(const SharedBytes& notification, CommitNumber after) {
    if (!queue_.offer(notification, after)) end("too far behind with its messages");
}

void Connection::sendDurable(CommitNumber durable) { sendAtOnce(queue_.takeDurable(durable)); }

// A socket that does not take it all at once holds up neither the reader
// nor the hub's other followers: the writer sends the rest.
void Connection::sendAtOnce(std::vector<SendQueue::Item> items) {
    if (items.empty()) return;
    std::vector<std::span<const std::uint8_t>> messages;
    for (const auto& item : items) messages.emplace_back(*item.part.bytes);
    SendPosition at;
    ssize_t sent;
    do {
        sent = sendFrom(socket_, messages, at);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        dropFor(errno);
        return queue_.sent();
    }
    if (at.next == messages.size()) return queue_.sent();
    std::vector<SendQueue::Item> unsent(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(at.next)),
                                        std::make_move_iterator(items.end()));
    if (at.offset > 0) {
        const Bytes& first = *unsent.front().part.bytes;
        unsent.front().part.bytes = std::make_shared<const Bytes>(first.begin() + at.offset, first.end());
    }
    queue_.giveBack(std::move(unsent));
}

void Connection::send(std::span<const MessagePart> parts, CommitNumber after) { queue_.push(parts, after); }

void Connection::dropFor(int error) {
    end(error == ETIMEDOUT ? "took none of its messages for " + seconds(limits_.sendTimeout)
                           : std::string("the client takes no more messages: ") + std::strerror(error));
}

void Connection::loginAnswered() {
    int waiting = 0;
    ::ioctl(socket_, FIONREAD, &waiting);
    receivedAtLoginAnswer_ = received_ + static_cast<std::size_t>(std::max(0, waiting));
}

void Connection::pause(Milliseconds duration) {
    flush();
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop_.get_token(), duration, [] { return false; });
}

// Whatever was answered so far leaves now, in one send: from this thread
// when the writer would only have been woken for it.
void Connection::flush() { sendAtOnce(queue_.flush(store_.durable())); }

void Connection::readRequests() {
    SocketSource source(socket_, limits_.idleTimeout, received_, [this] { flush(); });
    ByteReader reader(source);
    ClientRequestFactory factory([this](const std::string& text) {
        if (session_.loggedIn())
            logLine({name_, ": ", text});
        else
            logBeforeLogin({name_, ": ", text});
    });
    const std::string noLogin = "no login within " + seconds(limits_.loginTimeout);
    try {
        // Waiting for room first stops a client that reads none of its
        // answers, instead of letting them pile up.
        while (queue_.waitForRoom()) {
            // Before a login, only what a login needs, and only until the deadline.
            if (session_.loggedIn())
                source.expect(limits_.maxContentBytes + ConnectionLimits::kRequestTextBytes, Clock::time_point::max(),
                              "");
            else
                source.expect(ConnectionLimits::kLoginRequestBytes, loginDeadline_, noLogin.c_str());
            auto request = factory.createRequest(reader);
            if (!request) {
                end("bad input: not a request");
                break;
            }
            session_.handle(*request);
        }
        if (stopping_) {
            logEnd("the server stops");
            queue_.finish();
        }
    } catch (const LimitBroken& broken) {
        end(broken.what());
    } catch (const Session::Closing& closing) {
        logEnd(closing.what());
        queue_.finish();
    } catch (const ConnectionEnded& ended) {
        // Whatever was answered is still written; the writer then closes.
        logEnd(stopping_ ? "the server stops" : ended.what());
        queue_.finish();
    } catch (const WireStreamException& error) {
        end("bad input: ", error.what());
    } catch (const std::exception& error) {
        end("failed: ", error.what());
    }
    hub_.forget(*this);
    threadEnded();
}

void Connection::writeAnswers() {
    auto items = queue_.takeAll();
    while (!items.empty() && deliver(items)) items = queue_.takeAll();
    // The client sees the end once everything it was owed is written.
    ::shutdown(socket_, SHUT_RDWR);
    threadEnded();
}

bool Connection::deliver(const std::vector<SendQueue::Item>& items) {
    bool delivered = false;
    try {
        int error = sendWhenDurable(items);
        delivered = error == 0;
        if (!delivered) dropFor(error);
    } catch (const DatabaseError& error) {
        end("the store failed: ", error.what());
    }
    queue_.sent();
    return delivered;
}

int Connection::sendWhenDurable(const std::vector<SendQueue::Item>& items) {
    for (std::size_t from = 0; from < items.size();) {
        CommitNumber durable = store_.durable();
        std::size_t to = from;
        while (to < items.size() && items[to].after <= durable) ++to;
        if (to == from) {
            store_.waitDurable(items[from].after);
            continue;
        }
        if (int error = sendParts(std::span(items).subspan(from, to - from))) return error;
        from = to;
    }
    return 0;
}

// Held bytes leave together; a stored content is read a piece at a time as
// the socket takes it, so that no more than a piece of it is ever held.
int Connection::sendParts(std::span<const SendQueue::Item> items) {
    constexpr std::size_t kContentPiece = 1 << 20;
    std::vector<std::span<const std::uint8_t>> held;
    for (const auto& item : items) {
        const MessagePart& part = item.part;
        if (!part.stored) {
            held.emplace_back(*part.bytes);
            continue;
        }
        if (int error = sendAll(held)) return error;
        held.clear();
        Bytes piece(std::min(kContentPiece, part.size()));
        for (std::size_t offset = 0, length = 0; offset < part.size(); offset += length) {
            length = std::min(piece.size(), part.size() - offset);
            part.stored->read(offset, piece.data(), length);
            const std::span<const std::uint8_t> block(piece.data(), length);
            if (int error = sendAll({&block, 1})) return error;
        }
    }
    return sendAll(held);
}

// A client that takes nothing for the send time-out is dropped instead of
// holding its answers for ever. The time counts from the client's last
// progress (the socket took bytes, or the client acknowledged more), however
// the answers are cut into sends: not from the start of a send, which
// whatever bytes the socket buffers still took would restart.
int Connection::sendAll(Messages messages) {
    SendPosition at;
    auto progress = Clock::now();
    // Looked up once the socket takes nothing, right after the progress
    // last counted: a send that never waits costs no look-up.
    std::optional<std::uint64_t> acknowledged;
    while (at.next < messages.size()) {
        ssize_t sent = sendFrom(socket_, messages, at);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Looked at a few times within the time-out: a client that still
            // takes its bytes, only slower than the socket wakes a sender,
            // goes on.
            auto left = std::chrono::ceil<Milliseconds>(progress + limits_.sendTimeout - Clock::now());
            if (!acknowledged) acknowledged = acknowledgedBytes(socket_);
            if (writableWithin(socket_, std::min(left, limits_.sendTimeout / 8))) continue;
            if (std::uint64_t now = acknowledgedBytes(socket_); now != *acknowledged) {
                acknowledged = now;
                progress = Clock::now();
            } else if (Clock::now() - progress >= limits_.sendTimeout) {
                return ETIMEDOUT;
            }
            continue;
        }
        if (sent < 0) return errno;
        progress = Clock::now();
    }
    return 0;
}

void Connection::threadEnded() {
    ++endedThreads_;
    onEnded_();
}

}  // namespace server
