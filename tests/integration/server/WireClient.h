// A client of zarn-server for the tests and benchmarks. It speaks the
// protocol through protocol/, as the provider does: each message encoded
// whole, every answer read by the response factory.
#pragma once

#include "protocol/ByteReader.h"
#include "protocol/MessageFactories.h"
#include "server/Digest.h"
#include "server/Model.h"
#include "tests/Patience.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using Answers = std::vector<std::unique_ptr<ServerResponseMessage>>;

// The type codes, in order.
inline std::vector<int> codes(const Answers& answers) {
    // Arrival order is kept, so a test can compare a whole exchange with one expected list; no
    // answers give an empty list.
    std::vector<int> result;
    for (const auto& answer : answers) result.push_back(answer->getMessageType());
    return result;
}

// The one answer of that type.
template <class Response>
const Response& the(const Answers& answers) {
    // The result refers into `answers`, which keeps ownership, so the list must outlive the
    // reference. A caller that passes a temporary list has to copy the message within the same
    // expression, as login() does.
    const Response* found = nullptr;
    for (const auto& answer : answers)
        if (answer->getMessageType() == Response::messageType) {
            // A second match throws instead of the first one being taken, so a server that answers
            // twice cannot pass for one that answers once.
            if (found) throw std::runtime_error("more than one " + std::to_string(Response::messageType));
            // The equal type code is what justifies this downcast; nothing checks the class at run
            // time.
            found = static_cast<const Response*>(answer.get());
        }
    if (!found) throw std::runtime_error("no " + std::to_string(Response::messageType) + " among the answers");
    return *found;
}

// Holds one blocking connection. Sends go straight to the socket, while messages are read through
// next(), which empties `early_` before it lets `reader_` pull more bytes from `source_`. The
// transaction counter and `early_` have no lock.
class WireClient {
public:
    // Goes into the begin and end of each transaction and into the login, heartbeat and project
    // list requests.
    static constexpr const char* kServerName = "srv";

    // Connects to the server on the loopback; every wait for a message ends
    // in an exception after `patienceMilliseconds`. Each wait is scaled for
    // the build (tests/Patience.h).
    explicit WireClient(std::uint16_t port, int patienceMilliseconds = 20000, const char* host = "127.0.0.1")
        : source_(scaled(patienceMilliseconds)), reader_(source_) {
        sockaddr_in v4{};
        sockaddr_in6 v6{};
        bool isV6 = ::inet_pton(AF_INET6, host, &v6.sin6_addr) == 1;
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &v4.sin_addr);
        socket_ = ::socket(isV6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        auto* address = isV6 ? reinterpret_cast<sockaddr*>(&v6) : reinterpret_cast<sockaddr*>(&v4);
        socklen_t length = isV6 ? sizeof v6 : sizeof v4;
        if (socket_ < 0 || ::connect(socket_, address, length) != 0)
            throw std::runtime_error("cannot connect to " + std::string(host) + " port " + std::to_string(port));
        // Without TCP_NODELAY a small message could be held back until earlier data is
        // acknowledged, which would distort timings.
        int on = 1;
        ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // `source_` is built in the initializer list, before there is a socket, and holds -1 until
        // this line.
        source_.socket = socket_;
    }
    // The client alone owns the descriptor; `source_` only borrows its number, and hangUp() leaves
    // it open for this close.
    ~WireClient() { ::close(socket_); }
    // A copy would close the same descriptor a second time.
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    void sendBytes(const std::vector<std::uint8_t>& bytes) {
        // send may take fewer bytes than it is offered: if 4 of 10 go out, the next round offers
        // the 6 from offset 4. An empty vector sends nothing.
        for (std::size_t sent = 0; sent < bytes.size();) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return, and so into
            // the exception below; otherwise SIGPIPE would by default end the whole process.
            ssize_t part = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (part <= 0) throw std::runtime_error("the server's end is gone");
            sent += static_cast<std::size_t>(part);
        }
    }
    // Sends the message bare, with no begin or end around it, so there is no transaction number to
    // pass to awaitTransaction().
    void send(const WireMessage& message) { sendBytes(encodeMessage(message)); }
    // The request between a transaction begin and end, in one send, as the
    // provider queues it; returns the transaction's number.
    int sendTransaction(const ClientRequestMessage& request) {
        // Numbers count up from 0 for each client: the first transaction is 0, the second 1.
        int number = nextTransaction_++;
        auto bytes = encodeMessage(ClientRequestTransactionBegin(number, kServerName));
        auto body = encodeMessage(request);
        auto end = encodeMessage(ClientRequestTransactionEnd(number, kServerName));
        bytes.insert(bytes.end(), body.begin(), body.end());
        bytes.insert(bytes.end(), end.begin(), end.end());
        sendBytes(bytes);
        return number;
    }

    // The next message from the server.
    std::unique_ptr<ServerResponseMessage> next() {
        // Messages set aside by awaitTransaction() arrived before anything still unread on the
        // socket, so they come out first, oldest first.
        if (!early_.empty()) {
            auto message = std::move(early_.front());
            early_.pop_front();
            return message;
        }
        auto message = ServerResponseFactory().createResponse(reader_);
        if (!message) throw std::runtime_error("a message of an unknown type");
        return message;
    }
    template <class Response>
    std::unique_ptr<Response> expect() {
        // The message is taken before its type is checked, so one of the wrong type is gone once
        // the exception is thrown.
        auto message = next();
        if (message->getMessageType() != Response::messageType)
            throw std::runtime_error("message " + std::to_string(message->getMessageType()) + " instead of " +
                                     std::to_string(Response::messageType));
        return std::unique_ptr<Response>(static_cast<Response*>(message.release()));
    }

    // What the server sent between the begin and end of the transaction;
    // messages before its begin (notifications between exchanges) are kept
    // for next().
    Answers awaitTransaction(int number) {
        // Held apart from `early_` until the end has arrived. next() serves `early_` first, so a
        // message put back there at once would be returned again and again, and the socket would
        // never be read.
        std::deque<std::unique_ptr<ServerResponseMessage>> before;
        for (;;) {
            auto message = next();
            if (message->getMessageType() == ServerResponseTransactionBegin::messageType) {
                // Transactions have to be awaited in the order their begins arrive: with 0 and 1
                // both sent, awaiting 1 throws if the begin of 0 comes first.
                if (static_cast<const ServerResponseTransactionBegin&>(*message).transactionNumber.get() != number)
                    throw std::runtime_error("the begin of another transaction");
                break;
            }
            before.push_back(std::move(message));
        }
        Answers answers;
        // Everything up to the end counts as an answer, whatever its type; the begin and end
        // themselves are left out, so a transaction with nothing between them gives an empty list.
        for (auto message = next(); message->getMessageType() != ServerResponseTransactionEnd::messageType;
             message = next())
            answers.push_back(std::move(message));
        // `early_` is empty by now, as the begin could only come from the socket, so appending
        // keeps the order. With A set aside earlier and B, begin, C, end arriving, `answers` holds
        // C and `early_` holds A, B.
        for (auto& message : before) early_.push_back(std::move(message));
        return answers;
    }
    // An error message from the server is returned among the answers like any other; only a
    // missing or unexpected message throws.
    Answers exchange(const ClientRequestMessage& request) { return awaitTransaction(sendTransaction(request)); }

    ServerResponseLogin login(const std::string& user, const std::string& password);

    // Every byte that arrives from now on is also appended to `into`, as it
    // came off the socket (nothing when null).
    void record(std::vector<std::uint8_t>* into) { source_.recording = into; }

    // True when the server closes the connection within the time; what it
    // sends before is read and dropped.
    bool closedByServer(int milliseconds) {
        // Each round waits the full time again, so the limit is on one silence and not on the
        // total. The bytes bypass `reader_`, so next() cannot be used for them afterwards.
        for (std::uint8_t buffer[65536];;) {
            pollfd ready{socket_, POLLIN, 0};
            if (::poll(&ready, 1, scaled(milliseconds)) != 1) return false;
            ssize_t received = ::recv(socket_, buffer, sizeof buffer, 0);
            // 0 is an orderly close and a negative result a failed connection, such as a reset;
            // both count as closed.
            if (received <= 0) return true;
        }
    }
    // True when the server resets the connection within the time, seen
    // without reading anything it sent.
    bool resetByServer(int milliseconds) {
        // No events are asked for, because poll reports POLLERR and POLLHUP regardless, while
        // POLLIN would wake it for unread data.
        pollfd ready{socket_, 0, 0};
        return ::poll(&ready, 1, scaled(milliseconds)) == 1 && (ready.revents & (POLLERR | POLLHUP));
    }
    // Ends the connection from this end: a wait for a message (in another
    // thread) ends in an exception.
    void hangUp() { ::shutdown(socket_, SHUT_RDWR); }
    // True when nothing arrives within the time.
    bool quietFor(int milliseconds) {
        // A message waiting in `early_` counts as an arrival. Nothing is consumed, and a close by
        // the server also makes the socket readable, so it is not quiet.
        pollfd ready{socket_, POLLIN, 0};
        return early_.empty() && ::poll(&ready, 1, scaled(milliseconds)) == 0;
    }

private:
    struct Source final : ByteSource {
        explicit Source(int patience) : patience(patience) {}
        // The patience covers one wait for bytes: a message that comes in several pieces gets the
        // full time for each.
        std::size_t receiveSome(std::uint8_t* buffer, std::size_t capacity) override {
            pollfd ready{socket, POLLIN, 0};
            if (::poll(&ready, 1, patience) != 1) throw std::runtime_error("no message from the server in time");
            ssize_t received = ::recv(socket, buffer, capacity, 0);
            if (received <= 0) throw std::runtime_error("the server closed the connection");
            // Recorded before decoding, so the bytes of a message that then fails to decode are
            // kept too.
            if (recording) recording->insert(recording->end(), buffer, buffer + received);
            return static_cast<std::size_t>(received);
        }
        int socket = -1;
        int patience;
        // Not owned; the vector must live until record() is given another or null.
        std::vector<std::uint8_t>* recording = nullptr;
    };

    int socket_ = -1;
    // Must stay declared before `reader_`, which is constructed from it; members are built in
    // declaration order.
    Source source_;
    ByteReader reader_;
    std::deque<std::unique_ptr<ServerResponseMessage>> early_;
    int nextTransaction_ = 0;
};

// The requests, filled in as the provider fills them. `user` is the name a
// request carries; the server acts for the logged-in user all the same.
namespace request {

// Folder "src" and name "a.c" give C:\work\src\a.c; an empty path gives C:\work\a.c, without a
// doubled separator.
inline std::string workfileOf(const server::DirectoryKey& directory, const std::string& name) {
    return "C:\\work\\" + directory.appendedPath + (directory.appendedPath.empty() ? "" : "\\") + name;
}

// Fills in the folder fields the requests below share. The type cannot be deduced, so callers name
// it.
template <class Request>
Request in(const server::DirectoryKey& directory) {
    Request request;
    request.projectName = directory.project;
    request.viewName = directory.view;
    request.appendedPath = directory.appendedPath;
    return request;
}

// Copies byte for byte, so zero bytes and values above 127 in the text survive.
inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

inline ClientRequestLogin login(const std::string& user, const std::string& password) {
    ClientRequestLogin request;
    request.userName = user;
    // Only the digest goes into the message, made with the server's own function.
    request.passwordDigest = bytesOf(server::sha1(password));
    request.serverName = WireClient::kServerName;
    request.clientVersion = "$Label: 2.1.16 $";
    return request;
}

inline ClientRequestRegisterClientListener registerFor(const server::DirectoryKey& directory) {
    return in<ClientRequestRegisterClientListener>(directory);
}

inline ClientRequestCreateArchive create(const server::DirectoryKey& directory, const std::string& name,
                                         const std::string& content, const std::string& user = "") {
    auto request = in<ClientRequestCreateArchive>(directory);
    request.commandArgs.userName = user;
    request.commandArgs.fullWorkfileName = workfileOf(directory, name);
    request.commandArgs.archiveDescription = "Added from IDE.";
    request.commandArgs.workfileTimestamp = 1700000000;
    request.workfileContent = bytesOf(content);
    return request;
}

// By revision text (1.n or "Default Revision"), or by label.
inline ClientRequestGetRevision get(const server::DirectoryKey& directory, const std::string& name,
                                    const std::string& revision = server::kDefaultRevision,
                                    const std::string& label = "") {
    auto request = in<ClientRequestGetRevision>(directory);
    auto& args = request.commandArgs;
    args.workfileName = workfileOf(directory, name);
    args.fullWorkfileName = workfileOf(directory, name);
    args.shortWorkfileName = name;
    // The flag follows from the label, and a label displaces the revision: with label "REL" the
    // revision text is sent empty, whatever was passed.
    args.byLabelFlag = !label.empty();
    args.labelString = label;
    args.revisionString = label.empty() ? revision : "";
    return request;
}

inline ClientRequestGetLogfileInfo logfileInfo(const server::DirectoryKey& directory, const std::string& name) {
    auto request = in<ClientRequestGetLogfileInfo>(directory);
    request.shortWorkfileName = name;
    return request;
}

inline ClientRequestLock lock(const server::DirectoryKey& directory, const std::string& name,
                              const std::string& revision = server::kDefaultRevision, const std::string& user = "") {
    auto request = in<ClientRequestLock>(directory);
    auto& args = request.commandArgs;
    args.userName = user;
    args.workfileName = workfileOf(directory, name);
    args.fullWorkfileName = workfileOf(directory, name);
    args.shortWorkfileName = name;
    args.revisionString = revision;
    return request;
}

inline ClientRequestCheckIn checkIn(const server::DirectoryKey& directory, const std::string& name,
                                    const std::string& content, bool keepLock = false,
                                    const std::string& label = "") {
    auto request = in<ClientRequestCheckIn>(directory);
    auto& args = request.commandArgs;
    args.lockFlag = keepLock;
    // Derived from the text, so flag and label cannot disagree; an empty label means none is
    // applied.
    args.applyLabelFlag = !label.empty();
    args.labelString = label;
    args.shortWorkfileName = name;
    args.fullWorkfileName = workfileOf(directory, name);
    args.checkInComment = "changed " + name;
    // The arguments carry their own project and view besides the ones in<>() sets on the request.
    args.projectName = directory.project;
    args.viewName = directory.view;
    // Fixed, and 100 above the one create() sends, so a check-in after a create carries a later
    // time.
    args.workfileTimestamp = 1700000100;
    request.workfileContent = bytesOf(content);
    return request;
}

inline ClientRequestUnlock unlock(const server::DirectoryKey& directory, const std::string& name,
                                  const std::string& user = "") {
    auto request = in<ClientRequestUnlock>(directory);
    auto& args = request.commandArgs;
    args.userName = user;
    args.workfileName = workfileOf(directory, name);
    args.fullWorkfileName = workfileOf(directory, name);
    args.shortWorkfileName = name;
    return request;
}

inline ClientRequestSetObsolete setObsolete(const server::DirectoryKey& directory, const std::string& name) {
    auto request = in<ClientRequestSetObsolete>(directory);
    request.shortWorkfileName = name;
    return request;
}

// One directory serves both names, so a rename built here stays within its folder.
inline ClientRequestRename rename(const server::DirectoryKey& directory, const std::string& oldName,
                                  const std::string& newName) {
    auto request = in<ClientRequestRename>(directory);
    request.oldShortWorkfileName = oldName;
    request.newShortWorkfileName = newName;
    return request;
}

inline ClientRequestHeartBeat heartBeat() {
    ClientRequestHeartBeat request;
    request.serverName = WireClient::kServerName;
    return request;
}

inline ClientRequestListProjects listProjects() {
    ClientRequestListProjects request;
    request.serverName = WireClient::kServerName;
    return request;
}

}  // namespace request

// Defined down here because it needs request::login. The temporary answers live until the response
// has been copied out; without exactly one login response, the<>() throws.
inline ServerResponseLogin WireClient::login(const std::string& user, const std::string& password) {
    return the<ServerResponseLogin>(exchange(request::login(user, password)));
}
