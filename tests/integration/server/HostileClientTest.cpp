// Clients that try to cost the server what it cannot afford: each is dropped
// or refused at a bound, while a well-behaved client beside it is served as
// fast as ever and the server's memory stays bounded.
#include "tests/Patience.h"
#include "tests/integration/server/ServerFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The server's time-outs: short, so that the bounds are met soon; given to
// the server scaled, as every wait of the clients is, so that a slower build
// is not taken for a hostile client.
constexpr int kLoginTimeoutMs = 500;
constexpr int kIdleTimeoutMs = 1500;
constexpr int kSendTimeoutMs = 1000;
constexpr std::size_t kMaxContent = 40 * 1024 * 1024;
constexpr std::size_t kBigFile = 32 * 1024 * 1024;
constexpr std::size_t kSendQueueLimit = 16 * 1024 * 1024;
constexpr std::size_t kSlack = 24 * 1024 * 1024;

// A time-out as the server's log gives it.
std::string logged(int milliseconds) {
    return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s" : std::to_string(milliseconds) + " ms";
}

// A request of `bytes` bytes that is all text: a login whose user name fills it.
std::vector<std::uint8_t> loginOf(std::size_t bytes) {
    auto request = request::login(std::string(bytes, 'u'), "pw");
    return encodeMessage(request);
}

}  // namespace

class HostileServer : public ServerFixture {
protected:
    using ServerFixture::ServerFixture;
    std::vector<std::string> serveOptions() const override {
        auto options = ServerFixture::serveOptions();
        options.insert(options.end(),
                       {"--login-timeout", std::to_string(scaled(kLoginTimeoutMs)) + "ms", "--idle-timeout",
                        std::to_string(scaled(kIdleTimeoutMs)) + "ms", "--send-timeout",
                        std::to_string(scaled(kSendTimeoutMs)) + "ms", "--max-content", std::to_string(kMaxContent)});
        return options;
    }
};
using ServerHostile = OnEachStore<HostileServer>;
INSTANTIATE_TEST_SUITE_P(, ServerHostile, eachStore(), storeName);

struct Hostile {
    const char* what;
    // Does its worst and returns once it saw the server's reaction.
    std::function<void()> act;
    // What the server's log says of it.
    std::string logged;
    // What it may make the server hold, beyond allocator slack.
    std::size_t memory = 0;
};

TEST_P(ServerHostile, EachIsStoppedAtItsBoundWhileAWellBehavedClientIsServed) {
    // Made before the login, as every large request here: the idle time-out
    // would end a connection that waits while one is made.
    auto createBig = request::create(src, "big.bin", std::string(kBigFile, '\0'));
    auto good = listening("alice", src);
    good->exchange(request::create(src, "a.txt", "one\n"));
    good->exchange(createBig);
    auto exchangeTime = [&] {
        auto begin = Clock::now();
        if (codes(good->exchange(request::get(src, "a.txt"))) != std::vector<int>{ServerResponseGetRevision::messageType})
            throw std::runtime_error("the get was not answered");
        return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    };
    std::vector<double> before;
    for (int i = 0; i < 50; ++i) before.push_back(exchangeTime());
    std::sort(before.begin(), before.end());

    auto closedWithin = [](WireClient& client, int milliseconds) {
        auto begin = Clock::now();
        bool closed = client.closedByServer(milliseconds);
        return closed ? std::chrono::duration<double, std::milli>(Clock::now() - begin).count() : -1.0;
    };
    const std::vector<Hostile> cases{
        {"a thousand wrong logins in one go",
         [&] {
             auto client = connect();
             std::vector<std::uint8_t> burst;
             for (int i = 0; i < 1000; ++i) {
                 auto bytes = encodeMessage(request::login("mallory", "guess " + std::to_string(i)));
                 burst.insert(burst.end(), bytes.begin(), bytes.end());
             }
             try {
                 client->sendBytes(burst);
             } catch (const std::runtime_error&) {
                 // Closed before it sent everything.
             }
             EXPECT_GE(closedWithin(*client, 5000), 0);
         },
         "closed: 3 refused logins"},
        {"a request over the cap before a login",
         [&] {
             auto client = connect();
             try {
                 client->sendBytes(loginOf(64 * 1024));
             } catch (const std::runtime_error&) {
                 // Closed before it sent everything.
             }
             EXPECT_GE(closedWithin(*client, 5000), 0);
         },
         "closed: bad input: a request of more than 4096 bytes"},
        {"a connection that never logs in",
         [&] {
             auto client = connect();
             client->send(request::heartBeat());  // allowed, but no login
             double closed = closedWithin(*client, 10 * kLoginTimeoutMs);
             EXPECT_GE(closed, scaled(kLoginTimeoutMs) * 0.8);
         },
         "closed: no login within " + logged(scaled(kLoginTimeoutMs))},
        {"a client that asks for big files and reads nothing",
         [&] {
             auto client = loggedIn("bob");
             std::vector<std::uint8_t> burst;
             for (int i = 0; i < 4; ++i) {
                 for (const auto& bytes : {encodeMessage(ClientRequestTransactionBegin(i, "srv")),
                                           encodeMessage(request::get(src, "big.bin")),
                                           encodeMessage(ClientRequestTransactionEnd(i, "srv"))})
                     burst.insert(burst.end(), bytes.begin(), bytes.end());
             }
             client->sendBytes(burst);
             auto begin = Clock::now();
             EXPECT_TRUE(client->resetByServer(10 * kSendTimeoutMs));
             // A time-out that each send started afresh would have run at
             // least twice: once for the send that the socket buffers took
             // a part of, once for the next.
             double dropped = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
             EXPECT_LT(dropped, 2 * scaled(kSendTimeoutMs))
                 << "dropped once it took nothing for the time-out";
         },
         "closed: took none of its messages for " + logged(scaled(kSendTimeoutMs)),
         // The send queue's limit and one answer beyond it.
         kSendQueueLimit + kBigFile},
        {"a check-in over the content limit",
         [&] {
             // Made before the login: the idle time-out is short.
             auto huge = encodeMessage(request::create(src, "huge.bin", std::string(kMaxContent + 1, 'x')));
             auto client = loggedIn("bob");
             client->sendBytes(encodeMessage(ClientRequestTransactionBegin(7, "srv")));
             client->sendBytes(huge);
             client->sendBytes(encodeMessage(ClientRequestTransactionEnd(7, "srv")));
             auto answers = client->awaitTransaction(7);
             ASSERT_EQ(codes(answers), std::vector<int>{ServerResponseError::messageType});
             EXPECT_EQ(the<ServerResponseError>(answers).errorMessage.get(),
                       "'huge.bin' has 41943041 bytes; this server takes files of up to 41943040.");
         },
         "refused: 'huge.bin' has 41943041 bytes",
         // A request of the largest content, whose block the protocol's
         // reader grows by doubling as its bytes arrive: two and a half times
         // its size at the worst moment.
         kMaxContent * 5 / 2},
        {"a request far over the content limit",
         [&] {
             auto huger = encodeMessage(request::create(src, "huger.bin", std::string(kMaxContent + 2 * 1024 * 1024, 'x')));
             auto client = loggedIn("bob");
             try {
                 client->sendBytes(huger);
             } catch (const std::runtime_error&) {
                 // Closed before it sent everything.
             }
             EXPECT_GE(closedWithin(*client, 5000), 0);
         },
         "closed: bad input: a request of more than 42991616 bytes",
         kMaxContent * 5 / 2},
        {"a registration with a huge path",
         [&] {
             auto client = loggedIn("bob");
             auto answers = client->exchange(request::registerFor({"P", "Trunk", std::string(1024 * 1024, 'd')}));
             ASSERT_EQ(codes(answers), std::vector<int>{ServerResponseError::messageType});
             EXPECT_EQ(the<ServerResponseError>(answers).errorMessage.get(), "The folder is longer than 259 bytes.");
         },
         "refused: The folder is longer than 259 bytes."},
        {"a rename past the bound of names",
         [&] {
             auto client = loggedIn("bob");
             auto answers = client->exchange(request::rename(src, "a.txt", std::string(300, 'r')));
             ASSERT_EQ(codes(answers), std::vector<int>{ServerResponseError::messageType});
             auto listing = loggedIn("bob")->exchange(request::registerFor(src));
             EXPECT_EQ(the<ServerResponseRegisterClientListener>(listing).summaries.size(), 2u)
                 << "the directory is listed for others as before";
         },
         "is longer than 255 bytes."},
        {"a connection that falls silent after its login",
         [&] {
             auto client = loggedIn("bob");
             double closed = closedWithin(*client, 10 * kIdleTimeoutMs);
             EXPECT_GE(closed, scaled(kIdleTimeoutMs) * 0.8);
         },
         "closed: sent nothing for " + logged(scaled(kIdleTimeoutMs))},
    };
    for (const auto& c : cases) {
        std::atomic<bool> done{false};
        std::string failure;
        std::thread hostile([&] {
            try {
                c.act();
            } catch (const std::exception& error) {
                failure = error.what();
            }
            done = true;
        });
        const std::size_t residentBefore = server->residentBytes();
        std::size_t mostResident = residentBefore;
        std::vector<double> during;
        while (!done) {
            during.push_back(exchangeTime());
            mostResident = std::max(mostResident, server->residentBytes());
        }
        hostile.join();
        EXPECT_EQ(failure, "") << c.what << "\n" << server->log();
        std::sort(during.begin(), during.end());
        ASSERT_FALSE(during.empty()) << c.what;
        EXPECT_LT(during[during.size() / 2], std::max<double>(scaled(20), 10 * before[before.size() / 2])) << c.what;
        EXPECT_LT(during.back(), scaled(1000)) << c.what;
        EXPECT_NE(server->log().find(c.logged), std::string::npos) << c.what << "\n" << server->log();
        if (!kSanitized) {  // a sanitizer's own memory hides the server's
            EXPECT_LT(mostResident, residentBefore + c.memory + kSlack)
                << c.what << ": the server's memory stayed bounded";
        }
    }
    auto log = server->log();
    EXPECT_EQ(log.find("login mallory refused: Wrong user name or password."),
              log.rfind("login mallory refused: Wrong user name or password."))
        << "one of the thousand was checked, the two queued behind it were not\n" << log;
    EXPECT_NE(log.find("login mallory refused: One login at a time"), std::string::npos) << log;
}

// Many users share one address (a terminal server, an office behind one
// address translator): wrong logins flooding in from it slow the user they
// name and the connections that send them, never another user's login.
class FloodedServer : public ServerFixture {
protected:
    using ServerFixture::ServerFixture;
    // Long enough that a wait of the whole address would outlast the
    // patience of the right login.
    static constexpr int kDelayMs = 1000;
    std::vector<std::string> serveOptions() const override {
        return {"--login-delay", std::to_string(scaled(kDelayMs)) + "ms"};
    }
};
using ServerLoginFlood = OnEachStore<FloodedServer>;
INSTANTIATE_TEST_SUITE_P(, ServerLoginFlood, eachStore(), storeName);

TEST_P(ServerLoginFlood, AnotherUsersLoginIsAnsweredWhileWrongOnesFloodInFromTheSameAddress) {
    std::vector<std::unique_ptr<WireClient>> flood;
    for (int connection = 0; connection < 20; ++connection) {
        flood.push_back(connect());
        std::vector<std::uint8_t> burst;
        for (int guess = 0; guess < 10; ++guess) {
            auto bytes = encodeMessage(request::login("mallory", "guess " + std::to_string(guess)));
            burst.insert(burst.end(), bytes.begin(), bytes.end());
        }
        try {
            flood.back()->sendBytes(burst);
        } catch (const std::runtime_error&) {
            // Closed before it sent everything.
        }
    }
    // mallory's wrong passwords as the flood is told of them (the log thins
    // out lines before a login, so it cannot count them).
    std::atomic<int> refusals{0};
    std::vector<std::thread> readers;
    for (auto& client : flood)
        readers.emplace_back([&refusals, client = client.get()] {
            try {
                for (;;) {
                    auto message = client->next();
                    if (message->getMessageType() == ServerResponseLogin::messageType &&
                        static_cast<const ServerResponseLogin&>(*message).failureReason.get() == "Wrong user name or password.")
                        ++refusals;
                }
            } catch (const std::exception&) {
                // Closed, by the server or by the end of the test.
            }
        });
    struct HangUp {
        std::vector<std::unique_ptr<WireClient>>& flood;
        std::vector<std::thread>& readers;
        ~HangUp() {
            for (auto& client : flood) client->hangUp();
            for (auto& reader : readers) reader.join();
        }
    } hangUp{flood, readers};
    ASSERT_TRUE(eventually([&] { return refusals >= 6; })) << "enough refusals for the longest wait\n"
                                                           << server->log();

    // Patient for a fraction of that longest wait (32 times the delay).
    WireClient bob(server->port(), 10 * kDelayMs);
    EXPECT_TRUE(bob.login("bob", passwordOf("bob")).loginResult.get());
}
