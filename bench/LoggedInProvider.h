// What the benchmarks that drive the provider share: a zarn-server on a
// fresh store with the user bench and the project P, and the provider's
// core in this process logged in to it as bench, with P's workfiles in a
// folder of the run. No logging switch.
#pragma once

#include "platform/files.h"
#include "provider/dialogs/ScriptedDialogFrontEnd.h"
#include "provider/entry/ProviderApp.h"
#include "provider/entry/msscci.h"
#include "tests/integration/server/ServerProcess.h"
#include "tests/integration/server/WireClient.h"
#include "tests/unit/server/TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class LoggedInProvider {
public:
    static constexpr const char* serverName = "Main";
    static constexpr const char* userName = "bench";
    static constexpr const char* password = "bench-pw";

    // `prepare` fills the store through the protocol before the provider logs
    // in; `route`, when given, names the port the provider goes to for the
    // server's (a relay's).
    explicit LoggedInProvider(const std::function<void(LoggedInProvider&)>& prepare = {},
                              const std::function<std::uint16_t(std::uint16_t)>& route = {}) {
        auto command = [](const std::vector<std::string>& arguments, const std::string& input = "") {
            ServerProcess::command(ZARN_SERVER_PATH, arguments, input);
        };
        const std::string store = storeFolder().string();
        command({"init", "--store", store});
        command({"user", "add", userName, "--iterations", "1000", "--store", store}, std::string(password) + "\n");
        command({"project", "add", "P", "--store", store});
        server = std::make_unique<ServerProcess>(ZARN_SERVER_PATH, storeFolder(), dir / "server.log");
        if (prepare) prepare(*this);

        std::filesystem::path install = dir / "install";
        std::filesystem::create_directories(install / "zarnProjectProperties");
        std::filesystem::create_directories(install / "zarnUserData");
        std::filesystem::create_directories(dir / "work");
        root = platform::files::windowsPath((dir / "work").string());
        std::ofstream(install / "zarnProjectProperties" / (std::string("zarn.servername.") + serverName + ".properties"))
            << "ZARN_SERVER_IP_ADDRESS=127.0.0.1\r\nZARN_IDE_PORT=" << (route ? route(server->port()) : server->port())
            << "\r\n";
        std::ofstream(install / "zarnUserData" / (std::string("zarn.userlocations.") + userName + ".properties"))
            << serverName << "_P__ZARN_WORKFILELOCATION=" << escaped(root) << "\r\n";
        if (!ProviderApp::load(platform::files::windowsPath((install / "ZARNEnterpriseSCC.dll").string())))
            throw std::runtime_error("the provider did not load");
        auto frontEnd = std::make_unique<ScriptedDialogFrontEnd>();
        frontEnd->addLoginAnswers({std::string(serverName), std::string(userName), password, true});
        DialogFrontEnd::install(std::move(frontEnd));
        char name[SCC_NAME_LEN + 1], label[SCC_AUXLABEL_LEN + 1];
        LONG caps, checkoutCommentLen, commentLen;
        if (SccInitialize(&context, nullptr, "bench", name, &caps, label, &checkoutCommentLen, &commentLen) != SCC_OK)
            throw std::runtime_error("the login failed");
    }
    ~LoggedInProvider() {
        SccUninitialize(context);
        ProviderApp::unload();
        DialogFrontEnd::install(nullptr);
        if (server) server->stop();
    }
    LoggedInProvider(const LoggedInProvider&) = delete;
    LoggedInProvider& operator=(const LoggedInProvider&) = delete;

    std::string workfileName(const server::DirectoryKey& directory, const std::string& name) const {
        return root + "\\" + directory.appendedPath + "\\" + name;
    }
    std::filesystem::path nativeFolder(const server::DirectoryKey& directory) const {
        return dir / "work" / directory.appendedPath;
    }
    std::unique_ptr<WireClient> client() const {
        auto connection = std::make_unique<WireClient>(server->port(), 120000);
        if (!connection->login(userName, password).loginResult.get()) throw std::runtime_error("login refused");
        return connection;
    }
    ServerProcess& process() { return *server; }
    // A crash of the server, then a new one on the same store and port.
    void killServer() { server->kill(); }
    void restartServer() {
        std::uint16_t port = server->port();
        server = std::make_unique<ServerProcess>(ZARN_SERVER_PATH, storeFolder(), dir / "server.log", port);
    }

private:
    // A property value as the properties reader reads it back.
    static std::string escaped(const std::string& value) {
        std::string text;
        for (char c : value) {
            if (c == '\\' || c == ':') text += '\\';
            text += c;
        }
        return text;
    }
    std::filesystem::path storeFolder() const { return dir / "store"; }

    TempDir dir;
    std::unique_ptr<ServerProcess> server;
    std::string root;
    void* context = nullptr;
};
