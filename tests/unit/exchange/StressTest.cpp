/*
 * Two tests that drive the application's directory caches from several threads while the test
 * plays the server's end of the connection. Blocking calls run inside Callers, so the test's own
 * thread stays free to answer and can put a time limit on each. The first test holds one
 * registration open to show a second lookup waiting for it. The second sets readers and cache
 * creators against a stream of check-in notifications and counts whatever looks wrong in one
 * atomic counter.
 */
#include "tests/unit/exchange/ProviderFixture.h"

#include <random>

TEST_F(ConnectedProvider, AnIdeLookupWaitsForTheListingThatAnotherThreadStarted) {
    Caller creator([] { app().lookupDirectoryManager("P", "Trunk", "src"); });
    server.accept();
    std::unique_ptr<ClientRequestRegisterClientListener> request;
    // The number ties the later end message to this exchange; until that end is sent, the
    // creator's listing is still under way.
    std::int32_t number = readExchange(server, &request);
    std::atomic<bool> found{false};
    Caller reader([&] { found = app().lookupDirectoryManager("P", "Trunk", "src").lookupArchiveInfo("a.c") != nullptr; });
    // The reader must still be blocked here, since the listing has not been sent; a lookup that
    // returned early would not find a.c.
    EXPECT_FALSE(reader.finishesWithin(200));
    // The listing goes out before the end of its exchange, so a.c is there to be found once the
    // waiting lookups return.
    server.send(listing("src", {summary("a.c", "1.1")}));
    server.send(transactionEnd(number));
    ASSERT_TRUE(reader.finishesWithin(5000));
    EXPECT_TRUE(found);
    EXPECT_TRUE(creator.finishesWithin(5000));
}

// A flood of notifications on the receive thread while IDE threads look
// records up, visit every record and create caches of their own: records
// stay whole and every exchange ends (run under the thread sanitizer too).
TEST_F(ConnectedProvider, NotificationsFloodWhileIdeThreadsReadAndCreateCaches) {
    constexpr int names = 200, notifications = 20000, newCaches = 20;
    std::vector<SkinnyLogfileInfo> initial;
    for (int i = 0; i < names; ++i) initial.push_back(summary("file" + std::to_string(i) + ".c", "1.1"));
    Caller creator([] { app().lookupDirectoryManager("P", "Trunk", "busy"); });
    server.accept();
    answerRegistration(server, initial);
    ASSERT_TRUE(creator.finishesWithin(5000));

    // The server answers the new caches' registrations while it floods.
    platform::Thread answering;
    // One answer for each cache the creators thread asks for; both loops run to newCaches and must
    // stay equal, or one side is left waiting for the other.
    answering.start([&] {
        for (int i = 0; i < newCaches; ++i) answerRegistration(server);
    });
    platform::Thread flooding;
    flooding.start([&] {
        // A fixed seed gives the same sequence of file names on every run.
        std::mt19937 random(7);
        for (int i = 0; i < notifications; ++i) {
            ServerNotificationCheckIn checkIn;
            checkIn.projectName = "P";
            checkIn.viewName = "Trunk";
            checkIn.appendedPath = "busy";
            // Revisions run from 1.2 to 1.20001, on top of the initial 1.1, so at any moment a
            // whole record's revision begins with "1.", which is what the lookups test.
            checkIn.summary = summary("file" + std::to_string(random() % names) + ".c", "1." + std::to_string(i + 2));
            server.send(checkIn);
        }
    });

    std::atomic<int> broken{0};
    Caller lookups([&] {
        DirectoryManagerProxy& cache = app().lookupDirectoryManager("P", "Trunk", "busy");
        for (int i = 0; i < 20000; ++i) {
            // The names were registered in lower case and are asked for in upper case: FILE7.C
            // must find file7.c.
            ArchiveRecordPtr record = cache.lookupArchiveInfo("FILE" + std::to_string(i % names) + ".C");
            if (!record || record->getSummary().defaultRevisionString.get().rfind("1.", 0) != 0) ++broken;
        }
    });
    Caller visits([&] {
        DirectoryManagerProxy& cache = app().lookupDirectoryManager("P", "Trunk", "busy");
        for (int i = 0; i < 200; ++i) {
            // The lock is held over the whole walk, because the receive thread is changing records
            // meanwhile. The notifications only name files already listed, so each walk must count
            // exactly 200.
            cache.lockAccess();
            std::size_t seen = 0;
            for (const auto& [key, record] : cache.getArchiveInfos())
                seen += record->getShortWorkfileName().size() > key.size() ? 0 : 1;
            cache.unlockAccess();
            if (seen != static_cast<std::size_t>(names)) ++broken;
        }
    });
    Caller creators([&] {
        for (int i = 0; i < newCaches; ++i) app().lookupDirectoryManager("P", "Trunk", "new" + std::to_string(i));
    });
    EXPECT_TRUE(lookups.finishesWithin(60000));
    EXPECT_TRUE(visits.finishesWithin(60000));
    EXPECT_TRUE(creators.finishesWithin(60000));
    flooding.join();
    answering.join();
    EXPECT_EQ(broken, 0);
    // The flood must not have cost the connection either.
    EXPECT_TRUE(app().getConnection().open()->isConnected());
}
