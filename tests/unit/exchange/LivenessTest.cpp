// When the connection gives a server up: never while bytes keep moving,
// always at the silence bound when they stop.
#include "tests/unit/exchange/ProviderFixture.h"

#include "provider/TextException.h"

namespace {

using Clock = std::chrono::steady_clock;

long millisecondsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class Liveness : public ConnectedProvider {
protected:
    void restart(std::uint32_t heartbeatInterval) {
        ProviderApp::unload();
        start(heartbeatInterval);
    }
    // How many connections the provider opened.
    long connections() const {
        auto lines = logged();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("ClientSocket::connect() called on thread: ", 0) == 0;
        });
    }
    // Reads (and drops) requests until the provider hangs up.
    void drainUntilClosed() {
        while (server.next()) {
        }
    }
};

std::vector<SkinnyLogfileInfo> manySummaries(int count) {
    std::vector<SkinnyLogfileInfo> summaries;
    for (int i = 0; i < count; ++i) summaries.push_back(summary("file" + std::to_string(i) + ".c", "1.1"));
    return summaries;
}

}  // namespace

// A listing trickling in for many times the silence bound still counts as
// an answer: every piece that arrives is a sign of life.
TEST_F(Liveness, ASlowListingIsReceivedOnTheOneConnection) {
    const int interval = scaled(100);
    restart(interval);
    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", "src"); });
    server.accept();
    std::unique_ptr<ClientRequestRegisterClientListener> request;
    std::int32_t number = readExchange(server, &request);
    std::vector<std::uint8_t> bytes = encodeMessage(listing("src", manySummaries(20)));
    auto started = Clock::now();
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        server.sendBytes(std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at),
                                                   bytes.begin() + static_cast<long>(std::min(at + 16, bytes.size()))));
        std::this_thread::sleep_for(std::chrono::milliseconds(interval * 15 / 100));  // far within the bound
    }
    ASSERT_GT(millisecondsSince(started), ClientSocket::silentIntervalsBeforeClose * interval);
    server.send(transactionEnd(number));
    ASSERT_TRUE(caller.finishesWithin(5000));
    EXPECT_EQ(app().fetchDirectoryManager("P", "Trunk", "src")->getArchiveCount(), 20u);
    EXPECT_TRUE(app().getConnection().open()->isConnected());
    EXPECT_EQ(connections(), 1);
    EXPECT_FALSE(server.connectionPending(0));
}

// A large request that the server takes slowly: the write's progress keeps
// the connection alive although nothing arrives until the server has read it all.
TEST_F(Liveness, ASlowUploadIsNotMistakenForSilence) {
    const int interval = scaled(300);
    restart(interval);
    Caller first([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    answerRegistration(server);
    ASSERT_TRUE(first.finishesWithin(5000));

    server.readSlowly(64 * 1024, scaled(5));  // 24 MB take over twice the silence bound
    auto started = Clock::now();
    Caller upload([] {
        auto checkIn = std::make_unique<ClientRequestCheckIn>();
        checkIn->workfileContent = std::vector<std::uint8_t>(24 * 1024 * 1024, 'x');
        app().sendMessageAndWaitForResponse(std::move(checkIn));
    });
    std::unique_ptr<ClientRequestCheckIn> received;
    std::int32_t number = readExchange(server, &received);
    EXPECT_GT(millisecondsSince(started), ClientSocket::silentIntervalsBeforeClose * interval);
    EXPECT_EQ(received->workfileContent.get().size(), 24u * 1024 * 1024);
    server.send(transactionEnd(number));
    ASSERT_TRUE(upload.finishesWithin(5000));
    EXPECT_TRUE(app().getConnection().open()->isConnected());
    EXPECT_EQ(connections(), 1);
}

// The bound is exact: three intervals after the last arrival, not at the
// next heartbeat tick after that.
TEST_F(Liveness, ASilentServerIsLeftAtTheBound) {
    const int interval = scaled(400);
    const int bound = ClientSocket::silentIntervalsBeforeClose * interval;
    restart(interval);
    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    readExchange<ClientRequestRegisterClientListener>(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(interval / 2));  // between two ticks
    ServerResponseHeartBeat lastWord;  // the last bytes that arrive
    lastWord.serverName = "TestServer";
    server.send(lastWord);
    auto lastArrival = Clock::now();
    drainUntilClosed();
    long silence = millisecondsSince(lastArrival);
    EXPECT_GE(silence, bound - 50);
    EXPECT_LE(silence, bound + interval / 2);  // a check at the ticks would close at the next one
    EXPECT_TRUE(caller.finishesWithin(5000));
}

// A request over the protocol's bounds fails its own caller at once; the
// connection, and the exchange another caller waits for, go on.
TEST_F(Liveness, ARequestTooLargeToSendFailsOnlyItsCaller) {
    Caller waiting([] { app().lookupDirectoryManager("P", "Trunk", "a"); });
    server.accept();
    std::int32_t number = readExchange<ClientRequestRegisterClientListener>(server);

    std::string failure;
    Caller refused([&] {
        auto checkIn = std::make_unique<ClientRequestCheckIn>();
        checkIn->commandArgs.checkInComment = std::string(WireLimits::maxTextLength + 1, 'c');
        try {
            app().sendMessageAndWaitForResponse(std::move(checkIn));
        } catch (const TextException& error) {
            failure = error.text();
        }
    });
    ASSERT_TRUE(refused.finishesWithin(5000));
    EXPECT_EQ(failure, "Text too long for the wire (at most 16777216)");
    EXPECT_EQ(count("ClientSocket::queueMessage() refused message type: 40: " + failure), 1);

    server.send(listing("a", {summary("a.c", "1.1")}));
    server.send(transactionEnd(number));
    ASSERT_TRUE(waiting.finishesWithin(5000));
    EXPECT_TRUE(app().fetchDirectoryManager("P", "Trunk", "a")->findArchiveInfo("a.c"));
    EXPECT_TRUE(app().getConnection().open()->isConnected());
    // Nothing of the refused request reached the server: the next request is
    // the next one sent.
    Caller next([] { app().lookupDirectoryManager("P", "Trunk", "b"); });
    answerRegistration(server);
    EXPECT_TRUE(next.finishesWithin(5000));
    EXPECT_EQ(connections(), 1);
}

// Unloading while the server reads nothing: what is queued cannot be
// written, and after the grace the connection is cut instead of waited for.
TEST_F(Liveness, UnloadingDoesNotWaitForAServerThatReadsNothing) {
    const int grace = scaled(500);  // the grace is one heartbeat interval
    restart(grace);
    Caller first([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    answerRegistration(server);
    ASSERT_TRUE(first.finishesWithin(5000));
    server.readSlowly(1, 60000);  // the server stops reading
    auto checkIn = std::make_unique<ClientRequestCheckIn>();
    checkIn->workfileContent = std::vector<std::uint8_t>(32 * 1024 * 1024, 'x');
    app().getConnection().open()->queueMessage(std::move(checkIn));
    ASSERT_TRUE(server.bytesWaiting(5000));  // the write is under way, and stuck
    auto unloading = Clock::now();
    ProviderApp::unload();
    EXPECT_LT(millisecondsSince(unloading), grace + scaled(1000));
    start();  // for TearDown
}

// A write cut off by the server (a reset while the request is under way)
// wakes its caller, once, and the next exchange opens a new connection.
TEST_F(Liveness, AWriteThatFailsWakesItsCaller) {
    Caller first([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    answerRegistration(server);
    ASSERT_TRUE(first.finishesWithin(5000));
    Caller upload([] {
        auto checkIn = std::make_unique<ClientRequestCheckIn>();
        checkIn->workfileContent = std::vector<std::uint8_t>(32 * 1024 * 1024, 'x');
        app().sendMessageAndWaitForResponse(std::move(checkIn));
    });
    ASSERT_TRUE(server.bytesWaiting(5000));  // the write is under way: more than every buffer holds
    server.hangUp();  // unread data: the connection is reset
    ASSERT_TRUE(upload.finishesWithin(5000));
    Caller next([] { app().lookupDirectoryManager("P", "Trunk", "b"); });
    server.accept();
    answerRegistration(server);
    EXPECT_TRUE(next.finishesWithin(5000));
    EXPECT_EQ(connections(), 2);
}
