/*
 * Drives SocketWrapper over real loopback connections, with a LoopbackPeer as the far end. Tests
 * that need an established connection use the ConnectedWrapper fixture; the others build their own
 * wrapper, because they are about connecting or about having no connection. Where both ends must
 * move data at once, a second thread runs one of them. Tests that close a wrapper under a blocked
 * call let that thread publish its kernel id first and poll asleep() until it waits, since an
 * earlier close would exercise a different case.
 */
#include "LoopbackPeer.h"

#include "platform/sync.h"
#include "protocol/MessageFactories.h"
#include "provider/connection/SocketWrapper.h"
#include "tests/Patience.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The i / 251 term shifts the sequence so that it does not simply repeat every 256 bytes: byte 0
// is 0, while byte 256 is 7936 + 1, which is 1 after the cast. A lost or repeated block therefore
// shows up in a comparison.
Bytes pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    return bytes;
}

// Whether the thread of this process sleeps, as one blocked in a system call does.
bool asleep(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto state = line.rfind(") ");  // after the command name, which may hold anything
    // The state letter follows the closing parenthesis. A thread that has ended has no stat file,
    // so the line stays empty and the npos test answers false before compare could throw on a bad
    // position.
    return state != std::string::npos && line.compare(state + 2, 1, "S") == 0;
}

// The fixed message and the cause in words.
std::pair<std::string, std::string> connectFailure(const std::string& host, int port) {
    SocketWrapper wrapper(nullptr);
    try {
        wrapper.connect(host, port);
    } catch (const SocketWrapperException& failure) {
        // A failed connect must also leave the wrapper reporting itself as unconnected.
        EXPECT_FALSE(wrapper.isConnected());
        return {failure.getErrorMessage(), failure.getCause()};
    }
    // An unexpected success yields a text that matches none of the expected messages, so the
    // caller's comparison fails.
    return {"connected", ""};
}

class ConnectedWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        // Connecting before accepting works on one thread because the system completes the
        // connection in the listener's backlog.
        ASSERT_TRUE(wrapper.connect("127.0.0.1", peer.port));
        peer.accept();
    }

    // Declared before the wrapper, so the wrapper is destroyed first and the peer outlives it.
    LoopbackPeer peer;
    SocketWrapper wrapper{nullptr};
};

TEST(SocketWrapper, ConnectFailuresCarryTheirFixedMessagesAndTheirCauses) {
    // Names under .invalid are reserved and never resolve, so this does not depend on the network.
    auto [unresolved, unresolvedCause] = connectFailure("nonexistent.invalid", 4000);
    EXPECT_EQ(unresolved, "Failed to resolve host");
    // rfind with position 0 tests for a prefix; the resolver's own wording follows and differs
    // between systems.
    EXPECT_EQ(unresolvedCause.rfind("the server name 'nonexistent.invalid' does not resolve: ", 0), 0u) << unresolvedCause;
    int closed = LoopbackPeer::closedPort();
    auto [refused, refusedCause] = connectFailure("127.0.0.1", closed);
    EXPECT_EQ(refused, "Connect failed.");
    EXPECT_EQ(refusedCause, "could not connect to 127.0.0.1 port " + std::to_string(closed) +
                                " (127.0.0.1: " + std::strerror(ECONNREFUSED) + ")");
    EXPECT_EQ(connectFailure("127.0.0.1", 0).second, "the port 0 is not a port number");
}

// A server reachable only over IPv6 is reached.
TEST(SocketWrapper, ConnectsOverIPv6) {
    std::unique_ptr<LoopbackPeer> peer;
    try {
        peer = std::make_unique<LoopbackPeer>(AF_INET6);
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    SocketWrapper wrapper(nullptr);
    EXPECT_TRUE(wrapper.connect("::1", peer->port));
    peer->accept();
    wrapper.sendData("x", 1);
    // One byte that arrives proves that the connection carries data and was not merely reported as
    // open.
    EXPECT_EQ(peer->receive(1), std::vector<std::uint8_t>{'x'});
}

// A connect the server does not answer (its backlog is full, so the system
// drops the attempt) ends at once when another thread closes the wrapper,
// long before its own time-out.
TEST(SocketWrapper, CloseEndsAConnectThatWaits) {
    LoopbackPeer peer(AF_INET, 0);
    std::vector<int> fillers;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(peer.port));
    // Four attempts are more than a backlog of 0 can hold. The sockets are non-blocking, so these
    // connects return without waiting and their results do not matter.
    for (int i = 0; i < 4; ++i) {
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    SocketWrapper wrapper(nullptr);
    // Holds 0 until the thread runs, then its kernel id, which is what asleep() needs to find it
    // under /proc.
    std::atomic<pid_t> connecting{0};
    std::atomic<bool> failed{false};
    platform::Thread caller;
    caller.start([&] {
        connecting = static_cast<pid_t>(::syscall(SYS_gettid));
        try {
            wrapper.connect("127.0.0.1", peer.port);
        } catch (const SocketWrapperException&) {
            failed = true;
        }
    });
    ASSERT_TRUE(eventually([&] { return connecting != 0 && asleep(connecting); }));
    wrapper.close();
    // A quarter of the time-out tells the two endings apart: a connect that merely ran into its
    // own time-out would not have failed by then.
    EXPECT_TRUE(eventually([&] { return failed.load(); }, SocketWrapper::connectTimeout / 4));
    caller.join();
    for (int filler : fillers) ::close(filler);
}

TEST(SocketWrapper, NothingMovesForALengthOfZero) {
    // Not connected: any system call would fail.
    SocketWrapper wrapper(nullptr);
    // With a length of 0 the null buffer is not touched, and the result is 0 rather than an
    // exception.
    EXPECT_EQ(wrapper.sendData(nullptr, 0), 0);
    EXPECT_EQ(wrapper.Read(nullptr, 0), 0);
    // Closing a wrapper that never connected is allowed.
    wrapper.close();
    EXPECT_FALSE(wrapper.isConnected());
}

TEST(SocketWrapper, ConnectsByHostName) {
    LoopbackPeer peer;
    SocketWrapper wrapper(nullptr);
    EXPECT_TRUE(wrapper.connect("localhost", peer.port));
    EXPECT_TRUE(wrapper.isConnected());
}

// Blocks far larger than the system's socket buffers go through whole.
TEST_F(ConnectedWrapper, SendAndReadMoveExactlyTheLength) {
    // The odd 3 bytes keep the length from being a multiple of any usual block size, so a
    // mishandled last part shows.
    const Bytes outgoing = pattern(8 * 1024 * 1024 + 3);
    Bytes arrived;
    platform::Thread reader;
    // The peer has to drain while sendData runs; on one thread the send would block for ever once
    // the socket buffers are full.
    reader.start([&] { arrived = peer.receive(outgoing.size()); });
    EXPECT_EQ(wrapper.sendData(outgoing.data(), static_cast<int>(outgoing.size())), static_cast<int>(outgoing.size()));
    reader.join();
    EXPECT_EQ(arrived, outgoing);

    const Bytes incoming = pattern(5 * 1024 * 1024 + 1);
    platform::Thread writer;
    writer.start([&] { peer.send(incoming); });
    Bytes received(incoming.size());
    EXPECT_EQ(wrapper.Read(received.data(), static_cast<int>(received.size())), static_cast<int>(received.size()));
    writer.join();
    EXPECT_EQ(received, incoming);
}

TEST_F(ConnectedWrapper, APeerThatClosesEndsRead) {
    // Two of the four requested bytes arrive before the end. Read must report a failure then, not
    // a short count of 2.
    peer.send({1, 2});
    peer.closeConnection();
    std::uint8_t buffer[4];
    try {
        wrapper.Read(buffer, 4);
        FAIL() << "Read returned";
    } catch (const SocketWrapperException& failure) {
        EXPECT_EQ(failure.getErrorMessage(), "Network failure: Read()");
    }
}

TEST_F(ConnectedWrapper, SendingToAPeerThatLeftFailsWithoutKillingTheProcess) {
    peer.closeConnection();
    const Bytes block = pattern(64 * 1024);
    try {
        // The first sends may still succeed, because the system only buffers them until it learns
        // that the peer is gone. The loop goes on until one fails and gives up after 1000 blocks
        // of 64 KiB.
        for (int attempt = 0; attempt < 1000; ++attempt) wrapper.sendData(block.data(), static_cast<int>(block.size()));
        FAIL() << "every send succeeded";
    } catch (const SocketWrapperException& failure) {
        EXPECT_EQ(failure.getErrorMessage(), "Network failure: sendData()");
        EXPECT_NE(failure.getErrorCode(), 0);
    }
}

TEST_F(ConnectedWrapper, CloseWakesAReadBlockedOnAnotherThread) {
    std::atomic<bool> failed{false};
    std::atomic<pid_t> reading{0};
    platform::Thread receiver;
    receiver.start([&] {
        reading = static_cast<pid_t>(::syscall(SYS_gettid));
        std::uint8_t byte;
        try {
            wrapper.Read(&byte, 1);
        } catch (const SocketWrapperException&) {
            failed = true;
        }
    });
    ASSERT_TRUE(eventually([&] { return reading && asleep(reading); }));  // blocked in the read
    auto closing = std::chrono::steady_clock::now();
    wrapper.close();
    receiver.join();
    // Measured after join(), so the limit covers waking the read and the thread's own ending.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(scaled(1000)));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(wrapper.isConnected());
    // A second close must do no harm.
    wrapper.close();

    std::uint8_t byte = 0;
    // After close both directions throw at once instead of blocking or reporting 0.
    EXPECT_THROW(wrapper.sendData(&byte, 1), SocketWrapperException);
    EXPECT_THROW(wrapper.Read(&byte, 1), SocketWrapperException);
}

// The provider's side of an exchange: a request in one piece, the answers
// through the buffered reader however the peer splits them.
TEST_F(ConnectedWrapper, CarriesWholeMessagesBothWays) {
    ClientRequestRegisterClientListener request;
    request.projectName = "P";
    request.viewName = "Trunk";
    request.appendedPath = "src";
    sendMessage(wrapper, request);
    EXPECT_EQ(peer.receive(encodeMessage(request).size()), encodeMessage(request));

    ServerResponseRegisterClientListener listing;
    listing.projectName = "P";
    listing.summaries.resize(3);
    // Only the last of three summaries gets a name, so finding it at index 2 shows that the empty
    // ones before it were carried and counted as well.
    listing.summaries[2].shortWorkfileName = "c.cpp";
    ServerResponseTransactionEnd end;
    end.transactionNumber = 7;
    Bytes answer = encodeMessage(listing);
    Bytes endBytes = encodeMessage(end);
    answer.insert(answer.end(), endBytes.begin(), endBytes.end());
    platform::Thread writer;
    writer.start([&] {
        // Single bytes split both messages at every possible place, and the two follow each other
        // without a gap.
        for (std::uint8_t byte : answer) peer.send({byte});
    });

    // One reader serves both calls: bytes it has buffered beyond the first message belong to the
    // second and would be lost with a new reader.
    ByteReader reader(wrapper);
    ServerResponseFactory factory;
    auto first = factory.createResponse(reader);
    auto second = factory.createResponse(reader);
    writer.join();
    auto* received = dynamic_cast<ServerResponseRegisterClientListener*>(first.get());
    ASSERT_NE(received, nullptr);
    ASSERT_EQ(received->summaries.size(), 3u);
    EXPECT_EQ(received->summaries[2].shortWorkfileName.get(), "c.cpp");
    auto* ended = dynamic_cast<ServerResponseTransactionEnd*>(second.get());
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->transactionNumber.get(), 7);
}

}  // namespace
