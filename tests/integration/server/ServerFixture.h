// A zarn-server of its own for each test: a fresh store with the users alice
// and bob and the project P, served on a free port, stopped by SIGTERM at
// the end; a server that does not then exit with 0 (a hang, a crash, a
// sanitizer's report) fails the test. The store is SQLite's, or one in a
// database of its own on the tests' PostgreSQL cluster.
#pragma once

#include "tests/PostgresCluster.h"
#include "tests/integration/server/ServerProcess.h"
#include "tests/integration/server/WireClient.h"
#include "tests/unit/server/StoreKind.h"
#include "tests/unit/server/TempDir.h"

#include <iostream>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

class ServerFixture : public ::testing::Test {
protected:
    explicit ServerFixture(StoreKind kind = StoreKind::Sqlite) : kind(kind) {}

    static std::string passwordOf(const std::string& user) { return user + "-pw"; }

    void SetUp() override {
        if (kind == StoreKind::Postgres) database.emplace();
        ServerProcess::init(ZARN_SERVER_PATH, store(), database ? database->url() : "");
        for (const char* user : {"alice", "bob"})
            command({"user", "add", user, "--iterations", "1000", "--store", store().string()}, passwordOf(user) + "\n");
        command({"project", "add", "P", "--property", "OWNER=team", "--property", "ROOT=C:\\work", "--store",
                 store().string()});
        start();
    }

    void TearDown() override {
        if (server && server->running()) {
            EXPECT_EQ(server->stop(), 0) << "the server's exit code";
        }
        // What a client of a failed test met (a connection dropped, an
        // answer missing) is explained by the server's log.
        if (server && HasFailure()) std::cerr << "zarn-server's log:\n" << server->log();
    }

    static std::string command(const std::vector<std::string>& arguments, const std::string& input = "") {
        return ServerProcess::command(ZARN_SERVER_PATH, arguments, input);
    }
    static constexpr int kLoginDelayMs = 40;
    // What `serve` is given beyond the store and a free port: logins after
    // refused ones wait a little, not seconds.
    virtual std::vector<std::string> serveOptions() const {
        return {"--login-delay", std::to_string(kLoginDelayMs) + "ms"};
    }
    void start() { server = serve("server.log"); }
    // A server of the test's store, logging into that file of the test's
    // folder, on that port (0: a free one).
    std::unique_ptr<ServerProcess> serve(const std::string& logFile, std::uint16_t port = 0) const {
        return std::make_unique<ServerProcess>(ZARN_SERVER_PATH, store(), dir / logFile, port, serveOptions());
    }

    // Clients of the test's server, or of another one.
    std::unique_ptr<WireClient> connect() { return std::make_unique<WireClient>(server->port()); }
    std::unique_ptr<WireClient> loggedIn(const std::string& user) { return loggedIn(user, *server); }
    std::unique_ptr<WireClient> loggedIn(const std::string& user, const ServerProcess& through) {
        auto client = std::make_unique<WireClient>(through.port());
        auto answer = client->login(user, passwordOf(user));
        if (!answer.loginResult.get()) throw std::runtime_error("login refused: " + answer.failureReason.get());
        return client;
    }
    // Logged in and registered for `directory`, its listing taken.
    std::unique_ptr<WireClient> listening(const std::string& user, const server::DirectoryKey& directory) {
        return listening(user, directory, *server);
    }
    std::unique_ptr<WireClient> listening(const std::string& user, const server::DirectoryKey& directory,
                                          const ServerProcess& through) {
        auto client = loggedIn(user, through);
        the<ServerResponseRegisterClientListener>(client->exchange(request::registerFor(directory)));
        return client;
    }

    std::filesystem::path store() const { return dir / "store"; }

    const StoreKind kind;
    TempDir dir;
    std::optional<postgres::Database> database;  // of a PostgreSQL store
    std::unique_ptr<ServerProcess> server;
    const server::DirectoryKey src{"P", "Trunk", "src"};
};
