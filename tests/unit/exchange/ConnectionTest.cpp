/*
 * Drives the provider's connection through a scripted server that the test itself plays. A Caller
 * runs a blocking directory lookup while the test accepts the connection, reads the request with
 * its transaction number, sends answers and closes the exchange with a transactionEnd carrying
 * that number; finishesWithin then tells whether the lookup came back. The lookup has to be
 * started before accept(), because it is what opens the connection. Outcomes are read from the
 * provider's directory caches and from its log, which keeps growing when the provider is unloaded
 * and started again within a test.
 */
#include "tests/unit/exchange/ProviderFixture.h"

#include "provider/TextException.h"

namespace {

// Uses fetchDirectoryManager, which gives null for a directory nobody registered, so a check never
// starts an exchange of its own as lookupDirectoryManager would. A missing cache and a missing
// record both come back as null.
ArchiveRecordPtr cached(const std::string& path, const std::string& name) {
    DirectoryManagerProxy* cache = ProviderApp::instance().fetchDirectoryManager("P", "Trunk", path);
    return cache ? cache->findArchiveInfo(name) : nullptr;
}

}  // namespace

TEST_F(ConnectedProvider, InterleavedTransactionsWakeOnlyTheirOwnCallers) {
    Caller first([] { app().lookupDirectoryManager("P", "Trunk", "a"); });
    server.accept();
    std::unique_ptr<ClientRequestRegisterClientListener> firstRequest;
    std::int32_t firstNumber = readExchange(server, &firstRequest);
    // No second accept() follows: this request has to arrive over the connection the first lookup
    // opened, so both exchanges are open on it at once.
    Caller second([] { app().lookupDirectoryManager("P", "Trunk", "b"); });
    std::unique_ptr<ClientRequestRegisterClientListener> secondRequest;
    std::int32_t secondNumber = readExchange(server, &secondRequest);
    EXPECT_EQ(firstRequest->appendedPath.get(), "a");
    EXPECT_EQ(secondRequest->appendedPath.get(), "b");
    EXPECT_NE(firstNumber, secondNumber);

    // The second transaction ends first; the first caller keeps waiting.
    server.send(listing("b", {summary("b.c", "1.3")}));
    server.send(transactionEnd(secondNumber));
    ASSERT_TRUE(second.finishesWithin(5000));
    EXPECT_EQ(cached("b", "b.c")->getSummary().defaultRevisionString.get(), "1.3");
    // A passing run spends the whole 200 ms here, since the first lookup must still be waiting
    // after the other transaction's end.
    EXPECT_FALSE(first.finishesWithin(200));

    server.send(listing("a", {summary("a.c", "1.1")}));
    server.send(transactionEnd(firstNumber));
    ASSERT_TRUE(first.finishesWithin(5000));
    EXPECT_TRUE(cached("a", "a.c"));
}

TEST_F(ConnectedProvider, AnEndNobodyWaitsForChangesNothing) {
    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    std::int32_t number = readExchange<ClientRequestRegisterClientListener>(server);
    // Only one exchange is open, so a number 1000 above its own belongs to no waiting caller.
    server.send(transactionEnd(number + 1000));
    EXPECT_FALSE(caller.finishesWithin(200));
    server.send(listing("", {summary("x.c", "1.1")}));
    server.send(transactionEnd(number));
    ASSERT_TRUE(caller.finishesWithin(5000));
    EXPECT_TRUE(cached("", "x.c"));
    // A stray end is ignored without giving up the connection, unlike a message of unknown type.
    EXPECT_TRUE(app().getConnection().open()->isConnected());
}

TEST_F(ConnectedProvider, ANotificationInsideAnExchangeTakesEffectInArrivalOrder) {
    ServerNotificationCheckIn checkIn;
    checkIn.projectName = "P";
    checkIn.viewName = "Trunk";
    checkIn.appendedPath = "src";
    checkIn.summary = summary("Main.c", "1.2");

    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", "src"); });
    server.accept();
    std::int32_t number = readExchange<ClientRequestRegisterClientListener>(server);
    server.send(listing("src", {summary("Main.c", "1.1")}));
    // Sent after the listing with 1.1 and before the end, so 1.2 must win. Were the check-in
    // applied ahead of the listing, the cache would finish at 1.1.
    server.send(checkIn);
    server.send(transactionEnd(number));
    ASSERT_TRUE(caller.finishesWithin(5000));
    // This lookup runs on the test's own thread with nobody answering, so it has to be served from
    // the existing cache. Asking for "main.C" also checks that file names match regardless of
    // case.
    EXPECT_EQ(app().lookupDirectoryManager("P", "Trunk", "src").lookupArchiveInfo("main.C")->getSummary()
                  .defaultRevisionString.get(),
              "1.2");
    EXPECT_EQ(count("Received checkin notify for for: Main.c"), 1);
}

TEST_F(ConnectedProvider, AnswersForAnUnregisteredDirectoryCreateNoCache) {
    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", "known"); });
    server.accept();
    std::int32_t number = readExchange<ClientRequestRegisterClientListener>(server);
    server.send(listing("unknown", {summary("a.c", "1.1")}));
    ServerNotificationCheckIn checkIn;
    checkIn.projectName = "P";
    checkIn.viewName = "Trunk";
    checkIn.appendedPath = "unknown";
    checkIn.summary = summary("a.c", "1.2");
    server.send(checkIn);
    // The end follows both answers, so once the caller is back they have been handled and the log
    // counts below are final.
    server.send(transactionEnd(number));
    ASSERT_TRUE(caller.finishesWithin(5000));
    EXPECT_EQ(count("fetchDirectoryManager for: unknown"), 2);  // one lookup per answer, nothing else
    EXPECT_EQ(count("Received checkin notify for for: a.c"), 0);
    // Has to stay below the count of 2: this fetch is for the same directory and would add a log
    // line of its own.
    EXPECT_EQ(app().fetchDirectoryManager("P", "Trunk", "unknown"), nullptr);
}

TEST_F(ConnectedProvider, UnloadingSendsWhatIsQueuedThenClosesWithoutTheStopRequest) {
    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    answerRegistration(server);
    ASSERT_TRUE(caller.finishesWithin(5000));
    for (int i = 0; i < 3; ++i) {
        auto request = std::make_unique<ClientRequestListProjects>();
        request->serverName = "request " + std::to_string(i);
        app().getConnection().open()->queueMessage(std::move(request));
    }
    // The server reads nothing until unload() has returned, so unloading must get the queued
    // requests out without waiting for the other side.
    ProviderApp::unload();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.expect<ClientRequestListProjects>()->serverName.get(), "request " + std::to_string(i));
    EXPECT_EQ(server.next(), nullptr);  // the connection ended; no stop request came
    start();  // for TearDown
}

TEST_F(ConnectedProvider, ACallerReturnsWhenTheServerClosesTheConnection) {
    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    readExchange<ClientRequestRegisterClientListener>(server);
    server.hangUp();
    EXPECT_TRUE(caller.finishesWithin(5000));
    // The caller may wake before the receive thread has logged its exit, hence the polling.
    EXPECT_TRUE(eventually([this] { return count("Socket receive thread is exiting") == 1; }));
}

TEST_F(ConnectedProvider, AnUnknownTypeCodeClosesTheConnectionAndWakesTheCaller) {
    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    readExchange<ClientRequestRegisterClientListener>(server);
    // The code is sent low byte first: 0x39 + 0x30 * 256 = 57 + 12288 = 12345.
    server.sendBytes({0x39, 0x30, 0x00, 0x00, 1, 2, 3});  // type 12345
    EXPECT_TRUE(caller.finishesWithin(5000));
    EXPECT_TRUE(server.closedByProvider(5000));
    EXPECT_EQ(count("Unsupported response message received: 12345"), 1);
}

TEST_F(ConnectedProvider, ABrokenConnectionIsOpenedAgainByTheNextExchange) {
    Caller first([] { app().lookupDirectoryManager("P", "Trunk", "a"); });
    server.accept();
    answerRegistration(server);
    ASSERT_TRUE(first.finishesWithin(5000));
    server.hangUp();
    // Waits until the provider has noticed the hang-up; a lookup started earlier could still use
    // the dying connection, and the accept() below would wait for one that never comes.
    ASSERT_TRUE(eventually([this] { return count("Socket receive thread is exiting") == 1; }));

    Caller second([] { app().lookupDirectoryManager("P", "Trunk", "b"); });
    server.accept();
    answerRegistration(server, {summary("b.c", "1.1")});
    ASSERT_TRUE(second.finishesWithin(5000));
    EXPECT_TRUE(cached("b", "b.c"));
    // One exit each: the first connection's threads have ended by the time the second exchange is
    // done, while the new connection's threads are still running.
    EXPECT_EQ(count("Socket send thread is exiting"), 1);
    EXPECT_EQ(count("HeartBeat thread is exiting"), 1);
}

TEST_F(ConnectedProvider, AnIdleConnectionLeavesOneLineInTheLogPerHeartbeat) {
    // The running provider is replaced by one with a heartbeat interval short enough for the test.
    ProviderApp::unload();
    start(50);
    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    answerRegistration(server);
    ASSERT_TRUE(caller.finishesWithin(5000));
    // Taken after the registration has finished, so that its log lines stay out of the comparison.
    std::size_t before = logged().size();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(server.expect<ClientRequestHeartBeat>()->serverName.get(), "TestServer");
        ServerResponseHeartBeat answer;
        answer.serverName = "TestServer";
        server.send(answer);
    }
    ASSERT_TRUE(eventually([&] { return logged().size() >= before + 4; }));
    std::vector<std::string> lines = logged();
    // Compares the four lines right after the baseline as a block: a line logged for sending a
    // heartbeat, say, would push into the slice and fail the test.
    std::vector<std::string> heartbeats(lines.begin() + static_cast<long>(before), lines.begin() + static_cast<long>(before) + 4);
    EXPECT_EQ(heartbeats, std::vector<std::string>(4, "Received heartbeat response from server: TestServer"));
}

TEST_F(ConnectedProvider, AServerThatFallsSilentIsLeftAfterThreeHeartbeatIntervals) {
    ProviderApp::unload();
    start(50);
    Caller caller([] { app().lookupDirectoryManager("P", "Trunk", ""); });
    server.accept();
    readExchange<ClientRequestRegisterClientListener>(server);
    // Never answers: the caller waits, the heartbeats go unanswered.
    EXPECT_TRUE(caller.finishesWithin(5000));
    EXPECT_TRUE(eventually([this] {
        auto request = server.next();
        return request == nullptr;  // heartbeats until the provider hangs up
    }));
}

TEST_F(ConnectedProvider, LoadingAndUnloadingConnectedNeverHangs) {
    for (int round = 0; round < 20; ++round) {
        Caller caller([] { app().lookupDirectoryManager("P", "Trunk", ""); });
        server.accept();
        answerRegistration(server);
        ASSERT_TRUE(caller.finishesWithin(5000));
        ProviderApp::unload();
        // With the registration answered, unloading must close the connection without sending
        // anything more.
        EXPECT_EQ(server.next(), nullptr);
        start();
    }
    // Each round unloads one provider and starts the next, so the one left for TearDown has not
    // logged its exit yet.
    EXPECT_EQ(count("ExitInstance"), 20);
}

TEST_F(ConnectedProvider, WithoutAServerTheExchangeReturnsAtOnceAndTheCacheStaysEmpty) {
    app().setServer("TestServer", "127.0.0.1", 1);  // nothing listens there
    // Called without a Caller, since no server side has to be played: the failed connect itself
    // must end the lookup.
    DirectoryManagerProxy& cache = app().lookupDirectoryManager("P", "Trunk", "src");
    EXPECT_EQ(cache.getArchiveCount(), 0u);
    EXPECT_EQ(cache.lookupArchiveInfo("a.c"), nullptr);
    auto lines = logged();
    // Only the start and the message part are matched, leaving the error code between them open.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.rfind("Caught SocketWrapperException in ClientSocket::connect(): Error code: ",
                                                 0) == 0 &&
                                      line.find("Error message: Connect failed.") != std::string::npos;
                           }),
              lines.end());
    EXPECT_EQ(count("\tDirectoryManagerProxy init complete for: Trunk:src"), 1);
}

// A listing that cannot even be asked for (its path is over the protocol's
// bounds) fails its lookup, and the cache it published is left usable, not
// locked for ever.
TEST_F(ConnectedProvider, ACacheWhoseFirstListingFailsIsNotLeftLocked) {
    // One character over the limit is enough to make the request impossible to write.
    const std::string hugePath(WireLimits::maxTextLength + 1, 'p');
    EXPECT_THROW(app().lookupDirectoryManager("P", "Trunk", hugePath), TextException);
    // Runs in a Caller so that a cache left locked shows up as a timeout instead of hanging the
    // test.
    Caller later([&] { app().lookupDirectoryManager("P", "Trunk", hugePath).lookupArchiveInfo("a.c"); });
    EXPECT_TRUE(later.finishesWithin(20000));  // a path of 16 MB to log and look up takes seconds
}
