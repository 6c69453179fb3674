#include "tests/unit/exchange/LoggedInFixture.h"

#include <set>

TEST_F(LoggingIn, AnAcceptedLoginGivesAContextAndIsNeverAskedAgain) {
    ASSERT_EQ(loggedIn(), SCC_OK);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(static_cast<ProviderContext*>(context)->userName, "joe");
    EXPECT_EQ(app().getUserName(), "joe");
    EXPECT_TRUE(app().getServerProjects().isKnownProject("Gamma"));
    EXPECT_EQ(SccUninitialize(context), SCC_OK);
    context = nullptr;

    // A second initialisation logs in no more: no dialog, no request.
    void* second = nullptr;
    EXPECT_EQ(initialize(second), SCC_OK);
    EXPECT_EQ(static_cast<ProviderContext*>(second)->userName, "joe");
    EXPECT_EQ(dialogs->loginsSeen().size(), 1u);
    SccUninitialize(second);
    EXPECT_TRUE(dialogs->messagesShown().empty());
}

TEST_F(LoggingIn, ARefusalIsShownAndTheNextUnreachableServerShowsNoOldReason) {
    SCCRTN result = SCC_OK;
    Caller call([&] { result = initialize("wrong"); });
    refuseLogin();
    ASSERT_TRUE(call.finishesWithin(10000));
    EXPECT_EQ(result, SCC_E_INITIALIZEFAILED);
    EXPECT_EQ(context, nullptr);

    // The server goes away; the next login cannot reach it.
    std::ofstream(folder / "zarnProjectProperties" / "zarn.servername.TestServer.properties")
        << "ZARN_SERVER_IP_ADDRESS=127.0.0.1\r\nZARN_IDE_PORT=1\r\n";
    EXPECT_EQ(initialize("secret"), SCC_E_INITIALIZEFAILED);
    auto shown = dialogs->messagesShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Login failed. Wrong user name or password.");
    // The cause, and the file to look at.
    EXPECT_EQ(shown[1].rfind("Login failed. Could not connect to 127.0.0.1 port 1 (127.0.0.1: ", 0), 0u) << shown[1];
    EXPECT_NE(shown[1].find(" The server is defined in "), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("zarn.servername.TestServer.properties."), std::string::npos) << shown[1];
}

TEST_F(LoggingIn, CancelSendsNothing) {
    EXPECT_EQ(initialize("secret", false), SCC_E_INITIALIZEFAILED);
    EXPECT_FALSE(server.connectionPending(100));
    EXPECT_TRUE(dialogs->messagesShown().empty());
}

TEST_F(LoggingIn, AConnectionThatBreaksBeforeTheProjectListEndsTheLogin) {
    SCCRTN result = SCC_OK;
    Caller call([&] { result = initialize("secret"); });
    server.accept();
    std::int32_t number = readExchange<ClientRequestLogin>(server);
    server.send(loginAnswer(true));
    server.send(transactionEnd(number));
    server.expect<ClientRequestListProjects>();
    server.hangUp();
    ASSERT_TRUE(call.finishesWithin(10000));
    EXPECT_EQ(result, SCC_E_INITIALIZEFAILED);
    EXPECT_EQ(dialogs->messagesShown(), std::vector<std::string>{"Login failed. The connection to TestServer was lost."});
}

TEST_F(LoggingIn, OpeningAProjectRegistersItsRootAndItsDirectory) {
    ASSERT_EQ(loggedIn(), SCC_OK);
    char projName[261] = "", auxProjPath[261] = "";
    SCCRTN result = SCC_E_NONSPECIFICERROR;
    Caller open([&] {
        result = SccOpenProject(context, nullptr, nullptr, projName, "c:\\WORK\\A\\src\\util", auxProjPath, "",
                                nullptr, 0);
    });
    std::unique_ptr<ClientRequestRegisterClientListener> root, directory;
    server.send(listing("", {}));  // not registered yet: ignored
    std::int32_t number = readExchange(server, &root);
    server.send(transactionEnd(number));
    number = readExchange(server, &directory);
    server.send(transactionEnd(number));
    ASSERT_TRUE(open.finishesWithin(10000));
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(root->projectName.get(), "Alpha");
    EXPECT_EQ(root->appendedPath.get(), "");
    EXPECT_EQ(directory->viewName.get(), "Trunk");
    EXPECT_EQ(directory->appendedPath.get(), "src\\util");
    EXPECT_STREQ(projName, "Alpha");
    EXPECT_STREQ(auxProjPath, "src\\util");
    EXPECT_EQ(static_cast<ProviderContext*>(context)->appendedPath, "src\\util");
    EXPECT_TRUE(app().fetchDirectoryManager("Alpha", "Trunk", "src\\util"));
}

TEST_F(LoggingIn, PathsMapToProjectsAndParents) {
    ASSERT_EQ(loggedIn(), SCC_OK);
    EXPECT_EQ(SccOpenProject(context, nullptr, nullptr, nullptr, "", nullptr, "", nullptr, 0), SCC_E_INVALIDFILEPATH);
    EXPECT_EQ(SccOpenProject(context, nullptr, nullptr, nullptr, nullptr, nullptr, "", nullptr, 0),
              SCC_E_INVALIDFILEPATH);

    struct Case {
        const char* path;
        const char* project;  // nullptr: no location covers it
        const char* appended;
    } cases[] = {
        {"C:\\work\\a\\b\\c", "Alpha", "c"},  // the longer location Alpha_Beta wins
        {"C:\\WORK\\A", "Alpha", ""},
        {"c:\\work\\a\\x\\y", "Alpha", "x\\y"},
        {"C:\\work\\ab\\x", nullptr, ""},  // a folder is no location just because it starts like one
        {"D:\\elsewhere", nullptr, ""},
    };
    for (const Case& c : cases) {
        char projName[261] = "unchanged", auxProjPath[261] = "unchanged", localPath[301];
        std::snprintf(localPath, sizeof localPath, "%s", c.path);
        // A folder no location covers is no project: the IDE must not take it for controlled.
        EXPECT_EQ(SccGetProjPath(context, nullptr, nullptr, projName, localPath, auxProjPath, 0, nullptr),
                  c.project ? SCC_OK : SCC_E_UNKNOWNPROJECT)
            << c.path;
        EXPECT_STREQ(projName, c.project ? c.project : "unchanged") << c.path;
        EXPECT_STREQ(auxProjPath, c.project ? c.appended : "unchanged") << c.path;
    }

    char sub[301] = "", parent[301] = "x";
    EXPECT_EQ(SccCreateSubProject(context, nullptr, nullptr, "C:\\work\\a\\src", "new", nullptr, sub), SCC_OK);
    EXPECT_STREQ(sub, "src\\new");
    EXPECT_EQ(SccCreateSubProject(context, nullptr, nullptr, "C:\\nowhere", "new", nullptr, sub), SCC_E_UNKNOWNPROJECT);
    EXPECT_EQ(SccGetParentProjectPath(context, nullptr, nullptr, "C:\\work\\a\\src\\util", nullptr, parent), SCC_OK);
    EXPECT_STREQ(parent, "src");
    EXPECT_EQ(SccGetParentProjectPath(context, nullptr, nullptr, "C:\\other", nullptr, parent), SCC_OK);
    EXPECT_STREQ(parent, "");
    EXPECT_EQ(SccGetParentProjectPath(context, nullptr, nullptr, "C:\\nowhere\\x", nullptr, parent),
              SCC_E_UNKNOWNPROJECT);

    char projName[261] = "unchanged", localPath[301] = "C:\\work\\a";
    EXPECT_EQ(SccGetProjPath(context, nullptr, nullptr, projName, localPath, nullptr, 1, nullptr), SCC_OK);
    EXPECT_STREQ(projName, "unchanged");
    EXPECT_EQ(count("SccGetProjPath -- bAllowChangePath is TRUE."), 1);
}

TEST_F(LoggingIn, AfterTheConnectionBreaksTheProviderLogsInAgainByItselfAndRefreshesTheCaches) {
    ASSERT_EQ(loggedIn(), SCC_OK);
    Caller first([] { app().lookupDirectoryManager("Alpha", "Trunk", "src"); });
    answerRegistration(server, {summary("gone.c", "1.1"), summary("kept.c", "1.1")});
    ASSERT_TRUE(first.finishesWithin(5000));
    server.goAway();
    ASSERT_TRUE(eventually([this] { return count("Socket receive thread is exiting") == 1; }));

    // While it is down a call fails at once with the reason; its new cache
    // is registered with the others once the server is back.
    auto outcome = PendingRequests::Outcome::answered;
    Caller second([&] {
        app().lookupDirectoryManager("Alpha", "Trunk", "other");
        outcome = app().sendMessageAndWaitForResponse(std::make_unique<ClientRequestListProjects>());
    });
    ASSERT_TRUE(second.finishesWithin(5000));
    EXPECT_EQ(outcome, PendingRequests::Outcome::lost);
    EXPECT_EQ(app().getConnection().failureReason(), "the connection to TestServer was lost");

    server.comeBack();
    server.accept();
    auto again = server.expect<ClientRequestLogin>();
    EXPECT_EQ(again->userName.get(), "joe");
    EXPECT_EQ(again->passwordDigest.get().size(), 20u);
    std::vector<std::string> refreshed;
    for (int i = 0; i < 2; ++i) refreshed.push_back(server.expect<ClientRequestRegisterClientListener>()->appendedPath.get());
    EXPECT_EQ(refreshed, (std::vector<std::string>{"src", "other"}));  // in the order they were first looked up
    server.send(loginAnswer(true));
    ServerResponseRegisterClientListener relisting = listing("src", {summary("kept.c", "1.2")});
    relisting.projectName = "Alpha";
    server.send(relisting);

    DirectoryManagerProxy& src = app().lookupDirectoryManager("Alpha", "Trunk", "src");
    ASSERT_TRUE(eventually([&] { return src.lookupArchiveInfo("gone.c") == nullptr; }));
    EXPECT_EQ(src.lookupArchiveInfo("kept.c")->getSummary().defaultRevisionString.get(), "1.2");
}

// A server that refuses the login again (the password changed) ends the
// attempts; every call then fails with its reason.
TEST_F(LoggingIn, ARefusedReloginEndsTheAttempts) {
    ASSERT_EQ(loggedIn(), SCC_OK);
    server.hangUp();
    server.accept();
    server.expect<ClientRequestLogin>();
    server.send(loginAnswer(false, "Wrong user name or password."));
    ASSERT_TRUE(eventually([] {
        return app().getConnection().failureReason() == "TestServer refused the login again: Wrong user name or password.";
    }));
    EXPECT_EQ(app().sendMessageAndWaitForResponse(std::make_unique<ClientRequestListProjects>()),
              PendingRequests::Outcome::lost);
    EXPECT_FALSE(server.connectionPending(2500));  // past the first pauses: no attempt
}

// No place for the context: the login still counts, and no context is made
// that nobody could free (the address sanitizer's leak check would see it).
TEST_F(LoggingIn, WithoutAContextPointerTheLoginSucceedsAndNothingLeaks) {
    SCCRTN result = SCC_E_NONSPECIFICERROR;
    Caller call([this, &result] {
        dialogs->addLoginAnswers({std::nullopt, std::string("joe"), "secret", true});
        LONG caps;
        result = SccInitialize(nullptr, nullptr, "test", nullptr, &caps, nullptr, nullptr, nullptr);
    });
    acceptLogin();
    ASSERT_TRUE(call.finishesWithin(10000));
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(app().getUserName(), "joe");
}

// Two IDE threads log in at once while the connection a refused login left
// behind still beats: one login runs, the other finds the user logged in
// (and the thread sanitizer sees no unguarded field on the way).
TEST_F(LoggingIn, TwoThreadsLoggingInAgainWhileTheHeartbeatRuns) {
    ProviderApp::unload();
    start(20);
    SCCRTN refusedResult = SCC_OK;
    Caller refusedCall([&] { refusedResult = initialize("wrong"); });
    refuseLogin();
    ASSERT_TRUE(refusedCall.finishesWithin(10000));
    ASSERT_EQ(refusedResult, SCC_E_INITIALIZEFAILED);
    ASSERT_TRUE(eventually([this] { return server.next() != nullptr; }));  // a heartbeat of the old connection

    dialogs->addLoginAnswers({std::nullopt, std::string("joe"), "secret", true});
    dialogs->addLoginAnswers({std::nullopt, std::string("joe"), "secret", true});
    void* contexts[2] = {nullptr, nullptr};
    SCCRTN results[2] = {SCC_E_NONSPECIFICERROR, SCC_E_NONSPECIFICERROR};
    Caller first([&] { results[0] = initialize(contexts[0]); });
    Caller second([&] { results[1] = initialize(contexts[1]); });
    acceptLogin();
    ASSERT_TRUE(first.finishesWithin(10000));
    ASSERT_TRUE(second.finishesWithin(10000));
    EXPECT_EQ(results[0], SCC_OK);
    EXPECT_EQ(results[1], SCC_OK);
    EXPECT_EQ(dialogs->loginsSeen().size(), 2u);  // the refused one and one more
    EXPECT_FALSE(server.connectionPending(0));
    for (void* context : contexts) SccUninitialize(context);
}

// After a reconnection the receive thread fills the project list again while
// another IDE thread matches its first path, which reads that list.
TEST_F(LoggingIn, ARefilledProjectListWhileAnotherThreadMatchesPaths) {
    ASSERT_EQ(loggedIn(), SCC_OK);
    server.hangUp();
    server.accept();
    server.expect<ClientRequestLogin>();
    server.send(loginAnswer(true));
    server.expect<ClientRequestListProjects>();

    std::atomic<int> wrong{0};
    Caller matching([&] {
        for (int i = 0; i < 200; ++i) {
            std::string project, view, appendedPath;
            if (!app().matchProject("C:\\work\\a\\src", project, view, appendedPath) || project != "Alpha") ++wrong;
        }
    });
    ServerResponseListProjects projects;
    projects.projectNames = std::vector<std::string>{"Alpha", "Gamma"};
    projects.projectProperties = std::vector<std::map<std::string, std::string>>(2);
    server.send(projects);
    ASSERT_TRUE(matching.finishesWithin(10000));
    EXPECT_EQ(wrong, 0);
}
