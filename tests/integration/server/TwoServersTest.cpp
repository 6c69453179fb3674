// Two zarn-server processes in front of one PostgreSQL store, a client on
// each: what one server commits is told, fetched and enforced through the
// other, and each can be killed and restarted while the other serves on.
#include "tests/integration/server/ServerFixture.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The n of revision "1.n".
int trunkNumber(std::string_view revision) { return std::stoi(std::string(revision.substr(revision.find('.') + 1))); }

std::string contentOf(const std::string& user, int number) {
    return user + " check-in " + std::to_string(number) + "\n" + std::string(2000, 'x');
}

// The error of a refused request: its only answer.
std::string refusalOf(const Answers& answers) {
    if (codes(answers) != std::vector<int>{ServerResponseError::messageType}) return "not refused alone";
    return the<ServerResponseError>(answers).errorMessage.get();
}

// Sets the flag when the scope ends, then joins the threads: a failed
// assertion does not leave them running.
struct Stopping {
    std::atomic<bool>& flag;
    std::vector<std::thread>& threads;
    ~Stopping() {
        flag = true;
        for (auto& thread : threads)
            if (thread.joinable()) thread.join();
    }
};

}  // namespace

class TwoServers : public ServerFixture {
protected:
    TwoServers() : ServerFixture(StoreKind::Postgres) {}

    void SetUp() override {
        ServerFixture::SetUp();
        second = serve("second.log");
    }
    void TearDown() override {
        if (second && second->running()) {
            EXPECT_EQ(second->stop(), 0) << "the second server's exit code";
        }
        if (second && HasFailure()) std::cerr << "the second zarn-server's log:\n" << second->log();
        ServerFixture::TearDown();
    }

    std::unique_ptr<ServerProcess> second;
};

TEST_F(TwoServers, ACheckOutAndACheckInThroughOneAreToldAndFetchedThroughTheOther) {
    auto bob = listening("bob", src, *second);
    auto alice = loggedIn("alice");

    alice->exchange(request::create(src, "a.txt", "one\n"));
    EXPECT_EQ(bob->expect<ServerNotificationCreateArchive>()->summary.shortWorkfileName.get(), "a.txt");

    alice->exchange(request::lock(src, "a.txt"));
    auto checkedOut = bob->expect<ServerNotificationCheckOut>();
    EXPECT_EQ(checkedOut->summary.lockedByString.get(), "alice") << "checked out by another user";
    EXPECT_EQ(checkedOut->appendedPath.get(), "src");

    alice->exchange(request::checkIn(src, "a.txt", "two\n"));
    auto checkedIn = bob->expect<ServerNotificationCheckIn>();
    EXPECT_EQ(checkedIn->summary.defaultRevisionString.get(), "1.2");
    EXPECT_EQ(checkedIn->summary.lockCount.get(), 0);
    auto fetched = bob->exchange(request::get(src, "a.txt"));
    const auto& content = the<ServerResponseGetRevision>(fetched).content.get();
    EXPECT_EQ(std::string(content.begin(), content.end()), "two\n");
}

// Both users ask for the same lock at once, each through their own server:
// one gets it, the other is refused with the winner's name, every time.
TEST_F(TwoServers, ALockTakenThroughOneIsRefusedThroughTheOtherAtOnce) {
    constexpr int kRounds = 20;
    auto alice = loggedIn("alice");
    auto bob = loggedIn("bob", *second);
    for (int round = 0; round < kRounds; ++round)
        alice->exchange(request::create(src, "f" + std::to_string(round) + ".txt", "one\n"));

    for (int round = 0; round < kRounds; ++round) {
        const std::string name = "f" + std::to_string(round) + ".txt";
        Answers aliceAnswers, bobAnswers;
        std::thread other([&] { bobAnswers = bob->exchange(request::lock(src, name)); });
        aliceAnswers = alice->exchange(request::lock(src, name));
        other.join();
        bool aliceWon = codes(aliceAnswers) == std::vector<int>{ServerResponseLock::messageType};
        bool bobWon = codes(bobAnswers) == std::vector<int>{ServerResponseLock::messageType};
        ASSERT_NE(aliceWon, bobWon) << name << ": exactly one of them holds the lock";
        EXPECT_EQ(refusalOf(aliceWon ? bobAnswers : aliceAnswers),
                  "'" + name + "' is locked by " + (aliceWon ? "alice" : "bob") + ".");
    }

    // Released through one, it is free through the other at once.
    alice->exchange(request::create(src, "g.txt", "one\n"));
    alice->exchange(request::lock(src, "g.txt"));
    EXPECT_EQ(refusalOf(bob->exchange(request::lock(src, "g.txt"))), "'g.txt' is locked by alice.");
    alice->exchange(request::unlock(src, "g.txt"));
    EXPECT_EQ(codes(bob->exchange(request::lock(src, "g.txt"))), std::vector<int>{ServerResponseLock::messageType});
}

namespace {

// A stream of check-ins (lock kept) of one user's file through one server,
// which may go away: the writer then logs in again once it is back, and goes
// on. Each attempt has content of its own number.
struct Writer {
    Writer(std::string user, std::string password, std::string file, std::uint16_t port)
        : user(std::move(user)), password(std::move(password)), file(std::move(file)), port(port) {}

    const std::string user, password, file;
    const std::uint16_t port;
    std::mutex mutex;
    std::vector<int> acknowledged;
    int newestRevision = 1;  // as the last acknowledgement gave it
    std::string failure;

    int count() {
        std::lock_guard guard(mutex);
        return static_cast<int>(acknowledged.size());
    }
    int newest() {
        std::lock_guard guard(mutex);
        return newestRevision;
    }

    void run(const std::atomic<bool>& enough) {
        for (int number = 2; !enough; ++number) try {
                WireClient client(port);
                if (!client.login(user, password).loginResult.get()) throw std::logic_error("login refused");
                for (; !enough; ++number) {
                    auto answers = client.exchange(request::checkIn({"P", "Trunk", "src"}, file, contentOf(user, number),
                                                                    /*keepLock=*/true));
                    if (codes(answers) != std::vector<int>{ServerResponseCheckIn::messageType})
                        throw std::logic_error("check-in " + std::to_string(number) + " refused");
                    std::lock_guard guard(mutex);
                    acknowledged.push_back(number);
                    newestRevision = trunkNumber(the<ServerResponseCheckIn>(answers).summary.defaultRevisionString.get());
                }
            } catch (const std::logic_error& error) {
                std::lock_guard guard(mutex);
                failure = error.what();
                return;
            } catch (const std::exception&) {
                // The server is gone, or not back yet.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
    }
};

// A client registered for src through one server, from the listing it took
// then: what it heard, in arrival order, until the connection ended.
struct Follower {
    std::unique_ptr<WireClient> client;
    std::map<std::string, int> listed;  // each file's newest revision in the listing
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> heard;  // check-ins: file and revision
    std::string failure;
    std::thread thread;

    explicit Follower(std::unique_ptr<WireClient> registered) : client(std::move(registered)) {
        auto listing = client->exchange(request::registerFor({"P", "Trunk", "src"}));
        for (const auto& summary : the<ServerResponseRegisterClientListener>(listing).summaries)
            listed[std::string(summary.shortWorkfileName.get())] = trunkNumber(summary.defaultRevisionString.get());
        thread = std::thread([this] {
            try {
                for (;;) {
                    auto message = client->next();
                    std::lock_guard guard(mutex);
                    if (message->getMessageType() != ServerNotificationCheckIn::messageType) {
                        failure = "message " + std::to_string(message->getMessageType());
                        return;
                    }
                    const auto& summary = static_cast<const ServerNotificationCheckIn&>(*message).summary;
                    heard.emplace_back(summary.shortWorkfileName.get(), trunkNumber(summary.defaultRevisionString.get()));
                }
            } catch (const std::exception&) {
                // The server is gone.
            }
        });
    }
    ~Follower() {
        client->hangUp();
        if (thread.joinable()) thread.join();
    }

    int newestHeardOf(const std::string& file) {
        std::lock_guard guard(mutex);
        int newest = listed[file];
        for (const auto& [name, revision] : heard)
            if (name == file) newest = revision;
        return newest;
    }
};

}  // namespace

// Each server is killed and restarted in turn while alice checks in through
// the first and bob through the second: every acknowledged check-in is in
// the store, whole and in order, and every follower heard each check-in
// after its listing once, in the one commit order all of them share.
TEST_F(TwoServers, EachKilledAndRestartedInTurnDuringCheckInsLosesNothing) {
    constexpr int kAcknowledged = 10;  // before each kill, during and after each restart
    auto alice = loggedIn("alice");
    auto bob = loggedIn("bob", *second);
    alice->exchange(request::create(src, "a.txt", contentOf("alice", 1)));
    alice->exchange(request::lock(src, "a.txt"));
    bob->exchange(request::create(src, "b.txt", contentOf("bob", 1)));
    bob->exchange(request::lock(src, "b.txt"));
    alice.reset();
    bob.reset();

    const std::uint16_t firstPort = server->port(), secondPort = second->port();
    // Patient: a follower may hear nothing while the writers reconnect.
    std::vector<std::unique_ptr<Follower>> followers;
    auto followThrough = [&](const ServerProcess& through) {
        auto client = std::make_unique<WireClient>(through.port(), 120000);
        ASSERT_TRUE(client->login("bob", passwordOf("bob")).loginResult.get());
        followers.push_back(std::make_unique<Follower>(std::move(client)));
    };
    followThrough(*server);
    followThrough(*second);

    Writer aliceWriter{"alice", passwordOf("alice"), "a.txt", firstPort},
        bobWriter{"bob", passwordOf("bob"), "b.txt", secondPort};
    std::atomic<bool> enough{false};
    std::vector<std::thread> writers;
    Stopping stopping{enough, writers};
    for (Writer* writer : {&aliceWriter, &bobWriter})
        writers.emplace_back([&, writer] { writer->run(enough); });
    auto moreAcknowledged = [&](Writer& writer) {
        int target = writer.count() + kAcknowledged;
        return eventually([&] { return writer.count() >= target; }, 60000);
    };
    // Whether the followers of the servers that are up (by number) hear of
    // every check-in acknowledged so far, through either server.
    auto toldOfEverything = [&](std::initializer_list<std::size_t> up) {
        std::map<std::string, int> newest{{"a.txt", aliceWriter.newest()}, {"b.txt", bobWriter.newest()}};
        return eventually(
            [&] {
                for (std::size_t number : up)
                    for (const auto& [file, revision] : newest)
                        if (followers[number]->newestHeardOf(file) < revision) return false;
                return true;
            },
            60000);
    };

    ASSERT_TRUE(moreAcknowledged(aliceWriter) && moreAcknowledged(bobWriter));
    ASSERT_TRUE(toldOfEverything({0, 1}));
    server->kill();
    ASSERT_TRUE(moreAcknowledged(bobWriter)) << "the second serves on while the first is down";
    server = serve("server.log", firstPort);
    followThrough(*server);
    ASSERT_TRUE(moreAcknowledged(aliceWriter)) << "alice checks in again through the restarted first";
    ASSERT_TRUE(toldOfEverything({1, 2}));

    second->kill();
    ASSERT_TRUE(moreAcknowledged(aliceWriter)) << "the first serves on while the second is down";
    second = serve("second.log", secondPort);
    followThrough(*second);
    ASSERT_TRUE(moreAcknowledged(bobWriter) && moreAcknowledged(aliceWriter));

    enough = true;
    for (auto& thread : writers) thread.join();
    for (Writer* writer : {&aliceWriter, &bobWriter}) ASSERT_EQ(writer->failure, "") << writer->user;

    // The followers of the servers up hear of the last check-ins; then the
    // servers stop, which ends every follower.
    EXPECT_TRUE(toldOfEverything({2, 3}));
    EXPECT_EQ(server->stop(), 0);
    EXPECT_EQ(second->stop(), 0);
    for (auto& follower : followers)
        if (follower->thread.joinable()) follower->thread.join();
    server = serve("server.log", firstPort);
    second = serve("second.log", secondPort);

    // The store, read through each server.
    for (const ServerProcess* through : {server.get(), second.get()}) {
        auto reader = loggedIn("alice", *through);
        for (Writer* writer : {&aliceWriter, &bobWriter}) {
            auto info =
                the<ServerResponseGetLogfileInfo>(reader->exchange(request::logfileInfo(src, writer->file))).logfileInfo;
            int revisions = static_cast<int>(info.revisions.revisionHeaders.size());
            EXPECT_EQ(revisions, writer->newest()) << writer->file << ": the last check-in was acknowledged";
            // Each revision is one attempt, in the writer's order, and every
            // acknowledged attempt is among them.
            std::vector<int> stored;
            for (int revision = 1; revision <= revisions; ++revision) {
                auto answers = reader->exchange(request::get(src, writer->file, "1." + std::to_string(revision)));
                const auto& content = the<ServerResponseGetRevision>(answers).content.get();
                std::string text(content.begin(), content.end());
                int number = std::stoi(text.substr(text.find("check-in ") + 9));
                ASSERT_EQ(text, contentOf(writer->user, number)) << writer->file << " 1." << revision;
                stored.push_back(number);
            }
            EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end()) &&
                        std::adjacent_find(stored.begin(), stored.end()) == stored.end())
                << writer->file;
            for (int number : writer->acknowledged)
                EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), number))
                    << writer->file << ": acknowledged check-in " << number << " is missing";
            EXPECT_LE(revisions, 1 + static_cast<int>(writer->acknowledged.size()) + 1)
                << "at most the check-in under way when its server was killed";
        }
    }

    for (std::size_t number = 0; number < followers.size(); ++number) {
        Follower& follower = *followers[number];
        EXPECT_EQ(follower.failure, "") << "follower " << number;
        // Each file's check-ins from the listing on: every one once, in order.
        std::map<std::string, int> expected = follower.listed;
        for (const auto& [file, revision] : follower.heard)
            EXPECT_EQ(revision, ++expected[file]) << "follower " << number << " of " << file;
        // The order across files is the same for every follower, over the
        // check-ins both heard.
        for (std::size_t other = 0; other < number; ++other) {
            auto both = [&](const Follower& one, const Follower& two) {
                std::vector<std::pair<std::string, int>> common;
                for (const auto& change : one.heard)
                    if (std::find(two.heard.begin(), two.heard.end(), change) != two.heard.end())
                        common.push_back(change);
                return common;
            };
            EXPECT_EQ(both(follower, *followers[other]), both(*followers[other], follower))
                << "followers " << number << " and " << other;
        }
    }
}
