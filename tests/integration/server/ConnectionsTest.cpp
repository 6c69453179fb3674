// The connections as an operator sees them: a limit on how many, IPv6, and
// a stop that sends every answer of what was committed.
#include "tests/Patience.h"
#include "tests/integration/server/ServerFixture.h"

#include <csignal>

namespace {

// A server started with more options than the fixture's.
class ServerWith : public ServerFixture {
protected:
    void SetUp() override {}  // each test starts its own
    std::vector<std::string> serveOptions() const override { return options; }
    void startWith(std::vector<std::string> more) {
        options = ServerFixture::serveOptions();
        options.insert(options.end(), more.begin(), more.end());
        ServerFixture::SetUp();
    }
    std::vector<std::string> options;
};

}  // namespace

using ServerConnections = ServerWith;

TEST_F(ServerConnections, ConnectionsBeyondTheLimitAreClosedUntilOneEnds) {
    startWith({"--max-connections", "2"});
    auto alice = loggedIn("alice");
    auto bob = loggedIn("bob");
    auto third = connect();
    EXPECT_TRUE(third->closedByServer(5000)) << "beyond the limit";
    EXPECT_EQ(codes(alice->exchange(request::heartBeat())), std::vector<int>{ServerResponseHeartBeat::messageType});

    bob.reset();
    // The server learns of bob's end a little after bob has gone: until then
    // a new connection is closed before its login is answered.
    ASSERT_TRUE(eventually([&] {
        try {
            return connect()->login("bob", passwordOf("bob")).loginResult.get();
        } catch (const std::runtime_error&) {
            return false;
        }
    })) << server->log();
    auto log = server->log();
    EXPECT_NE(log.find("connection limit of 2 reached: new connections are closed until one ends"), std::string::npos)
        << log;
    EXPECT_NE(log.find("below the connection limit again"), std::string::npos) << log;
}

TEST_F(ServerConnections, ListeningOnEveryIpv6AddressServesIpv4AndIpv6Clients) {
    startWith({"--bind", "::"});
    EXPECT_TRUE(server->address().starts_with("[::]:")) << server->address();
    for (const char* host : {"::1", "127.0.0.1"}) {
        WireClient client(server->port(), 20000, host);
        EXPECT_TRUE(client.login("alice", passwordOf("alice")).loginResult.get()) << host;
    }
    EXPECT_NE(server->log().find("from [::1]:"), std::string::npos) << server->log();
}

// Stopped in the middle of a stream of check-ins: every check-in that
// committed has its answer sent before the connection closes.
TEST_F(ServerConnections, AStopSendsTheAnswerOfEveryCommittedChange) {
    startWith({});
    auto alice = loggedIn("alice");
    alice->exchange(request::create(src, "a.txt", "1"));
    alice->exchange(request::lock(src, "a.txt"));
    std::vector<std::uint8_t> stream;
    for (int number = 0; number < 200; ++number)
        for (const auto& bytes : {encodeMessage(ClientRequestTransactionBegin(number, "srv")),
                                  encodeMessage(request::checkIn(src, "a.txt", std::to_string(number), true)),
                                  encodeMessage(ClientRequestTransactionEnd(number, "srv"))})
            stream.insert(stream.end(), bytes.begin(), bytes.end());
    alice->sendBytes(stream);
    alice->expect<ServerResponseTransactionBegin>();  // the stream has begun
    ASSERT_EQ(server->stop(SIGTERM), 0) << server->log();

    int answered = 0;
    try {
        for (;;)
            if (alice->next()->getMessageType() == ServerResponseCheckIn::messageType) ++answered;
    } catch (const std::runtime_error&) {
        // The end of the connection.
    }
    start();
    auto info = the<ServerResponseGetLogfileInfo>(loggedIn("alice")->exchange(request::logfileInfo(src, "a.txt")));
    int committed = static_cast<int>(info.logfileInfo.revisions.revisionHeaders.size()) - 1;
    EXPECT_GT(committed, 0);
    EXPECT_EQ(answered, committed) << "each committed check-in was answered";
}
