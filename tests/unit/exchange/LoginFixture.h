// The exchange tests' fixture for a provider that logs in as joe: Alpha at
// C:\work\a (its view Beta at C:\work\a\b), Gamma at C:\other.
#pragma once

#include "tests/unit/exchange/ProviderFixture.h"

#include "provider/dialogs/ScriptedDialogFrontEnd.h"
#include "provider/entry/msscci.h"

#include <cryptopp/sha.h>

// An installation with one server definition (the scripted server), the
// user's project locations, and a scripted login dialog.
class LoggingIn : public ConnectedProvider {
protected:
    void SetUp() override {
        ConnectedProvider::SetUp();
        std::filesystem::create_directories(folder / "zarnProjectProperties");
        std::ofstream(folder / "zarnProjectProperties" / "zarn.servername.TestServer.properties")
            << "ZARN_SERVER_IP_ADDRESS=127.0.0.1\r\nZARN_IDE_PORT=" << server.port << "\r\n";
        std::filesystem::create_directories(folder / "zarnUserData");
        std::ofstream(folder / "zarnUserData" / "zarn.userlocations.joe.properties")
            << "TestServer_Alpha__ZARN_WORKFILELOCATION=C\\:\\\\work\\\\a\r\n"
            << "TestServer_Alpha_Beta__ZARN_WORKFILELOCATION=C\\:\\\\work\\\\a\\\\b\r\n"
            << "TestServer_Gamma__ZARN_WORKFILELOCATION=C\\:\\\\other\r\n";
        auto frontEnd = std::make_unique<ScriptedDialogFrontEnd>();
        dialogs = frontEnd.get();
        DialogFrontEnd::install(std::move(frontEnd));
    }
    void TearDown() override {
        if (context) SccUninitialize(context);
        ConnectedProvider::TearDown();
        DialogFrontEnd::install(nullptr);
    }

    // The server's side of a login: the exchange, then the project list.
    void acceptLogin() {
        server.accept();
        std::unique_ptr<ClientRequestLogin> request;
        std::int32_t number = readExchange(server, &request);
        EXPECT_EQ(request->userName.get(), "joe");
        EXPECT_EQ(request->serverName.get(), "TestServer");
        EXPECT_EQ(request->clientVersion.get(), "$Label: 2.1.16 $");
        std::vector<std::uint8_t> digest(20);
        CryptoPP::SHA1().CalculateDigest(digest.data(), reinterpret_cast<const CryptoPP::byte*>("secret"), 6);
        EXPECT_EQ(request->passwordDigest.get(), digest);
        server.send(loginAnswer(true));
        server.send(transactionEnd(number));
        server.expect<ClientRequestListProjects>();
        ServerResponseListProjects projects;
        projects.projectNames = std::vector<std::string>{"Alpha", "Gamma"};
        projects.projectProperties = std::vector<std::map<std::string, std::string>>(2);
        server.send(projects);
    }
    // The server's side of a refused login.
    void refuseLogin() {
        server.accept();
        std::int32_t number = readExchange<ClientRequestLogin>(server);
        server.send(loginAnswer(false, "Wrong user name or password."));
        server.send(transactionEnd(number));
    }
    // SccInitialize, the dialog answering joe and the password.
    static SCCRTN initialize(void*& context) {
        char name[SCC_NAME_LEN + 1], label[SCC_AUXLABEL_LEN + 1];
        LONG caps, checkoutCommentLen, commentLen;
        return SccInitialize(&context, nullptr, "test", name, &caps, label, &checkoutCommentLen, &commentLen);
    }
    SCCRTN initialize(const char* password, bool pressOk = true) {
        dialogs->addLoginAnswers({std::nullopt, std::string("joe"), password, pressOk});
        return initialize(context);
    }
    // SccInitialize on an IDE thread, the login accepted.
    SCCRTN loggedIn() {
        SCCRTN result = SCC_E_NONSPECIFICERROR;
        Caller call([this, &result] { result = initialize("secret"); });
        acceptLogin();
        EXPECT_TRUE(call.finishesWithin(10000));
        return result;
    }

    ScriptedDialogFrontEnd* dialogs = nullptr;
    void* context = nullptr;
};
