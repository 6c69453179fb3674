// The provider's core started in this test process with an installation
// folder of its own, its log on, and its server a ScriptedServer.
#pragma once

#include "platform/files.h"
#include "platform/sync.h"
#include "provider/connection/ClientSocket.h"
#include "provider/entry/ProviderApp.h"
#include "tests/Patience.h"
#include "tests/unit/exchange/ScriptedServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

class ConnectedProvider : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("zarn-exchange-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "zarnEnableSCCLogging.zarn").put('x');
        start();
    }
    void TearDown() override {
        ProviderApp::unload();
        std::filesystem::remove_all(folder);
    }

    void start(std::uint32_t heartbeatInterval = ProviderApp::defaultHeartbeatInterval) {
        ASSERT_TRUE(ProviderApp::load(platform::files::windowsPath((folder / "ZARNEnterpriseSCC.dll").string())));
        app().setServer("TestServer", "127.0.0.1", server.port);
        app().setHeartbeatInterval(heartbeatInterval);
    }
    static ProviderApp& app() { return ProviderApp::instance(); }
    ServerAddress testServer() const { return {"TestServer", "127.0.0.1", server.port}; }

    // The log's messages, without their time stamps.
    std::vector<std::string> logged() const {
        std::ifstream file(folder / "zarnEnterpriseSCCClient.log", std::ios::binary);
        std::vector<std::string> messages;
        for (std::string line; std::getline(file, line);) {
            auto stamp = line.find(' ', line.find(':'));  // after "Www, Mmm d, yyyy h:mm:ss"
            messages.push_back(line.substr(stamp + 1, line.size() - stamp - 2));
        }
        return messages;
    }
    long count(const std::string& message) const {
        auto lines = logged();
        return std::count(lines.begin(), lines.end(), message);
    }

    std::filesystem::path folder;
    ScriptedServer server;
};

// Builders of the server's answers.
inline SkinnyLogfileInfo summary(const std::string& name, const std::string& revision, std::int32_t attributes = 0) {
    SkinnyLogfileInfo info;
    info.shortWorkfileName = name;
    info.defaultRevisionString = revision;
    info.attributeBits = attributes;
    info.defaultRevisionDigest = std::vector<std::uint8_t>(20, 7);
    return info;
}

inline ServerResponseRegisterClientListener listing(const std::string& appendedPath,
                                                    std::vector<SkinnyLogfileInfo> summaries) {
    ServerResponseRegisterClientListener response;
    response.projectName = "P";
    response.viewName = "Trunk";
    response.appendedPath = appendedPath;
    response.summaries = std::move(summaries);
    return response;
}

// A login answer: accepted, or refused with the reason.
inline ServerResponseLogin loginAnswer(bool accepted, const std::string& failureReason = {}) {
    ServerResponseLogin answer;
    answer.serverName = "TestServer";
    answer.loginResult = accepted;
    answer.secondLoginResult = accepted;
    answer.failureReason = failureReason;
    return answer;
}

inline ServerResponseTransactionBegin transactionBegin(std::int32_t number) {
    ServerResponseTransactionBegin begin;
    begin.transactionNumber = number;
    begin.serverName = "TestServer";
    return begin;
}

inline ServerResponseTransactionEnd transactionEnd(std::int32_t number) {
    ServerResponseTransactionEnd end;
    end.transactionNumber = number;
    end.serverName = "TestServer";
    return end;
}

// The three requests of one exchange; gives the transaction's number.
template <class Request>
std::int32_t readExchange(ScriptedServer& server, std::unique_ptr<Request>* request = nullptr) {
    auto begin = server.expect<ClientRequestTransactionBegin>();
    auto body = server.expect<Request>();
    auto end = server.expect<ClientRequestTransactionEnd>();
    EXPECT_EQ(begin->transactionNumber.get(), end->transactionNumber.get());
    if (request) *request = std::move(body);
    return begin->transactionNumber.get();
}

// Answers the registration of a directory with its listing.
inline void answerRegistration(ScriptedServer& server, std::vector<SkinnyLogfileInfo> summaries = {}) {
    std::unique_ptr<ClientRequestRegisterClientListener> request;
    std::int32_t number = readExchange(server, &request);
    auto answer = listing(request->appendedPath.get(), std::move(summaries));
    answer.projectName = request->projectName;
    answer.viewName = request->viewName;
    server.send(answer);
    server.send(transactionEnd(number));
}

// Runs a body on a thread of its own, as a second IDE thread would.
class Caller {
public:
    explicit Caller(std::function<void()> body) {
        thread.start([this, body = std::move(body)] {
            body();
            done = true;
        });
    }
    // A caller still waiting here belongs to a test that failed: closing the
    // connection wakes it, so that the failure shows instead of a hang.
    ~Caller() {
        if (!done) ProviderApp::instance().getConnection().close();
        thread.join();
    }
    bool finished() const { return done; }
    bool finishesWithin(int milliseconds) const {
        return eventually([this] { return done.load(); }, milliseconds);
    }

private:
    std::atomic<bool> done{false};
    platform::Thread thread;
};
