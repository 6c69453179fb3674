/*
 * Plays the server's side of a connection and checks what the client makes of each message: which
 * records its directory cache holds, whether a workfile is read-only, and what a waiting caller is
 * told. Calls that block for an answer run on a Caller while the test thread reads the request and
 * scripts the reply. Messages that nobody waits for are followed by a complete exchange, so that
 * they have been handled before the cache is inspected. The login tests at the end start from a
 * bare connection without cached directories.
 */
#include "tests/unit/exchange/ProviderFixture.h"

#include "provider/cache/ArchiveAttributes.h"

namespace {

// The enumerator is a bit position, so it is shifted into a mask before it goes into a summary's
// attributes.
constexpr std::int32_t protectWorkfile = 1 << ArchiveAttributes::PROTECTWORKFILE;

// A provider with the directories "a" and "b" of project P cached, and a
// way to know that everything the server sent so far has been handled.
class CachedDirectories : public ConnectedProvider {
protected:
    // "b" is registered with an empty listing: it counts as cached although it holds no record,
    // which the move and notification tests rely on.
    void SetUp() override {
        ConnectedProvider::SetUp();
        register_("a", {summary("Main.c", "1.1"), summary("util.h", "1.4")});
        register_("b", {});
    }
    // The lookup of an uncached directory blocks until its listing arrives, so it runs on the
    // Caller while this thread answers. A failed ASSERT leaves only this function, not SetUp.
    void register_(const std::string& path, std::vector<SkinnyLogfileInfo> summaries) {
        Caller caller([path] { app().lookupDirectoryManager("P", "Trunk", path); });
        // The first lookup brings up the connection; later ones share it, and a second accept
        // would wait for a client that does not come.
        if (!accepted) server.accept();
        accepted = true;
        answerRegistration(server, std::move(summaries));
        ASSERT_TRUE(caller.finishesWithin(5000));
    }
    // An exchange whose end follows whatever the server sent before it.
    void handled() {
        // Messages on one connection arrive in order, so once this caller is released the earlier
        // ones have been dealt with. Call it between sending a notification and reading the cache.
        // The end is sent after the request was read, because it needs that request's transaction
        // number.
        Caller caller([] { app().sendMessageAndWaitForResponse(std::make_unique<ClientRequestListProjects>()); });
        server.send(transactionEnd(readExchange<ClientRequestListProjects>(server)));
        ASSERT_TRUE(caller.finishesWithin(5000));
    }
    // Only for directories already registered: for another path the lookup would send a
    // registration and block this thread, which is the one that should answer it.
    static DirectoryManagerProxy& cache(const std::string& path) {
        return app().lookupDirectoryManager("P", "Trunk", path);
    }
    // A missing record gives "none", so a failed comparison shows the absence instead of
    // dereferencing null.
    static std::string revisionOf(const std::string& path, const std::string& name) {
        ArchiveRecordPtr record = cache(path).lookupArchiveInfo(name);
        return record ? std::string(record->getSummary().defaultRevisionString.get()) : "none";
    }

    bool accepted = false;
};

// Fills the fields that the summary-carrying notifications share. Removals, which are sent without
// a summary, and moves, which have two paths, are filled by hand in their tests.
template <class Notification>
Notification notification(const std::string& path, SkinnyLogfileInfo info) {
    Notification message;
    message.projectName = "P";
    message.viewName = "Trunk";
    message.appendedPath = path;
    message.summary = std::move(info);
    return message;
}

}  // namespace

TEST_F(CachedDirectories, AListingFillsTheCacheAndLogsOneLinePerRecord) {
    EXPECT_EQ(cache("a").getArchiveCount(), 2u);
    EXPECT_EQ(count("Received listener info for 2 files for: P::Trunk::a"), 1);
    // Records are keyed by the lower-cased name: "Main.c" from the listing is stored under
    // 'main.c'.
    EXPECT_EQ(count("\tDirectoryManagerProxy::updateArchiveInfo for key: 'main.c'"), 1);
    EXPECT_EQ(count("Received listener info for 0 files for: P::Trunk::b"), 1);
}

TEST_F(CachedDirectories, SummaryNotificationsReplaceOrAddRecords) {
    // Differs from the listed "Main.c" in case only, so it must replace that record and not add
    // one. With new.c as the single addition, "a" goes from 2 records to 3.
    server.send(notification<ServerNotificationCheckIn>("a", summary("MAIN.C", "1.2")));
    server.send(notification<ServerNotificationCheckOut>("a", summary("new.c", "1.1")));
    server.send(notification<ServerNotificationHeaderChange>("a", summary("util.h", "1.5")));
    server.send(notification<ServerNotificationArchiveUpdate>("b", summary("x.c", "1.9")));
    server.send(notification<ServerNotificationCreateArchive>("b", summary("y.c", "1.1")));
    handled();
    EXPECT_EQ(revisionOf("a", "main.c"), "1.2");
    // The key ignores case, but the record keeps the spelling of the latest summary.
    EXPECT_EQ(cache("a").lookupArchiveInfo("main.c")->getShortWorkfileName(), "MAIN.C");
    EXPECT_EQ(revisionOf("a", "new.c"), "1.1");
    EXPECT_EQ(revisionOf("a", "util.h"), "1.5");
    EXPECT_EQ(revisionOf("b", "x.c"), "1.9");
    EXPECT_EQ(revisionOf("b", "y.c"), "1.1");
    EXPECT_EQ(cache("a").getArchiveCount(), 3u);

    auto lines = logged();
    auto checkin = std::find(lines.begin(), lines.end(), "Received checkin notify for for: MAIN.C");
    ASSERT_NE(checkin, lines.end());  // then the record is stored
    // The search starts at the check-in line because the listing in SetUp already logged the same
    // text for 'main.c'; from the beginning it would find that one and prove nothing about the
    // order.
    EXPECT_NE(std::find(checkin, lines.end(), "\tDirectoryManagerProxy::updateArchiveInfo for key: 'main.c'"),
              lines.end());
    EXPECT_EQ(count("Received checkout notify for for: new.c"), 1);
    EXPECT_EQ(count("Received header change notify for for: util.h"), 1);
    EXPECT_EQ(count("Received create notify for for: y.c"), 1);
}

TEST_F(CachedDirectories, RemovalKeepsTheRootNameTable) {
    ServerNotificationRemove removal;
    removal.projectName = "P";
    removal.viewName = "Trunk";
    removal.appendedPath = "a";
    // Spelled differently from the cached "Main.c", so the removal has to ignore case too.
    removal.shortWorkfileName = "main.C";
    server.send(removal);
    handled();
    DirectoryManagerProxy& a = cache("a");
    EXPECT_EQ(a.lookupArchiveInfo("Main.c"), nullptr);
    // The table is reached through a bare pointer into the cache, so access stays locked while it
    // is used. The result is copied to a bool, and the check runs after the unlock. A table that
    // was dropped instead of emptied gives null and fails as well.
    a.lockAccess();
    const auto* table = a.lookupRootNameTable("MAIN");
    bool emptyTable = table && table->empty();
    a.unlockAccess();
    EXPECT_TRUE(emptyTable);
}

TEST_F(CachedDirectories, RenameWithAndWithoutTheOldName) {
    struct Case {
        const char* oldName;
        const char* newName;
        // The cases build on each other. Renaming main.c swaps one record for another, so 2
        // remain; the second old name is unknown, so its new name is simply added, making 3.
        std::size_t countAfter;
    } cases[] = {{"main.c", "Program.c", 2}, {"never-cached.c", "Other.c", 3}};
    for (const Case& c : cases) {
        auto rename = notification<ServerNotificationRename>("a", summary(c.newName, "1.1"));
        rename.oldShortWorkfileName = c.oldName;
        server.send(rename);
        handled();
        EXPECT_TRUE(cache("a").lookupArchiveInfo(c.newName)) << c.newName;
        EXPECT_EQ(cache("a").getArchiveCount(), c.countAfter) << c.newName;
    }
    EXPECT_EQ(cache("a").lookupArchiveInfo("main.c"), nullptr);
}

TEST_F(CachedDirectories, MovesBetweenCachedAndUncachedDirectories) {
    struct Case {
        const char* origin;
        const char* destination;
        const char* name;
    } cases[] = {{"a", "b", "util.h"}, {"elsewhere", "b", "from-elsewhere.c"}, {"a", "elsewhere", "Main.c"}};
    for (const Case& c : cases) {
        ServerNotificationMoveFile move;
        move.projectName = "P";
        move.viewName = "Trunk";
        move.originAppendedPath = c.origin;
        move.destinationAppendedPath = c.destination;
        move.shortWorkfileName = c.name;
        move.summary = summary(c.name, "1.1");
        server.send(move);
    }
    handled();
    EXPECT_EQ(cache("a").getArchiveCount(), 0u);
    EXPECT_TRUE(cache("b").lookupArchiveInfo("util.h"));
    EXPECT_TRUE(cache("b").lookupArchiveInfo("from-elsewhere.c"));
    // fetchDirectoryManager is used because it reports an uncached directory as null without
    // asking the server. A move into "elsewhere" must not create a cache for it.
    EXPECT_EQ(app().fetchDirectoryManager("P", "Trunk", "elsewhere"), nullptr);
}

TEST_F(CachedDirectories, FullArchiveInformationAttachesToItsRecordOnly) {
    ServerResponseGetLogfileInfo info;
    info.projectName = "P";
    info.viewName = "Trunk";
    info.appendedPath = "a";
    info.shortWorkfileName = "MAIN.c";
    info.logfileInfo.header.owner = "joe";
    const std::string storing = "\tDirectoryManagerProxy::updateArchiveInfo for key: 'main.c'";
    // Taken as a baseline, since the listing in SetUp has already logged this line.
    long stored = count(storing);
    server.send(info);
    // The same message under a name without a record: the information is dropped, and no record is
    // made to hold it.
    info.shortWorkfileName = "missing.c";
    server.send(info);
    handled();
    EXPECT_EQ(count("Received get logfile info response for for: MAIN.c"), 1);
    EXPECT_EQ(count(storing), stored);  // attaching is no new summary: not logged as one
    ArchiveRecordPtr record = cache("a").lookupArchiveInfo("main.c");
    ASSERT_TRUE(record->getLogfileInfo());
    EXPECT_EQ(record->getLogfileInfo()->header.owner.get(), "joe");
    EXPECT_EQ(cache("a").lookupArchiveInfo("missing.c"), nullptr);

    // A later notification replaces the record: the full information is gone.
    server.send(notification<ServerNotificationCheckIn>("a", summary("Main.c", "1.3")));
    handled();
    EXPECT_FALSE(cache("a").lookupArchiveInfo("main.c")->getLogfileInfo());
    EXPECT_TRUE(record->getLogfileInfo());  // the old record lives on for whoever holds it
}

// The answer to a lock or an unlock this client asked for, with the outcome
// its caller sees; `answered` false: the server ends the transaction only.
template <class Request, class Answer>
PendingRequests::Outcome exchangeAbout(ScriptedServer& server, const std::string& workfileName, bool answered = true) {
    // Starts as an outcome that no test here expects, so a caller that never returns cannot pass
    // for an answered or refused one.
    PendingRequests::Outcome outcome = PendingRequests::Outcome::lost;
    Caller caller([&] {
        auto request = std::make_unique<Request>();
        request->commandArgs.workfileName = workfileName;
        outcome = ProviderApp::instance().sendMessageAndWaitForResponse(std::move(request));
    });
    std::unique_ptr<Request> received;
    std::int32_t number = readExchange(server, &received);
    if (answered) {
        Answer answer;
        answer.workfileName = received->commandArgs.workfileName;
        // Decided at compile time: an answer type that has a short name also gets the directory it
        // belongs to, and one without these fields still compiles.
        if constexpr (requires { answer.shortWorkfileName; }) {
            answer.projectName = "P";
            answer.viewName = "Trunk";
            answer.appendedPath = "a";
            // Takes what follows the last backslash: "C:\\t\\guarded.c" gives "guarded.c". Without
            // a backslash, npos + 1 wraps to 0 and the whole name is kept.
            answer.shortWorkfileName = workfileName.substr(workfileName.find_last_of('\\') + 1);
        }
        server.send(answer);
    }
    server.send(transactionEnd(number));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(caller.finishesWithin(5000));
    return outcome;
}

TEST_F(CachedDirectories, UnlockProtectsTheWorkfileOnlyWhenTheArchiveSaysSo) {
    // The protection is known from this cached record: exchangeAbout puts no attributes into the
    // unlock answer. Main.c was listed without the flag and serves as the counterpart.
    server.send(notification<ServerNotificationCheckIn>("a", summary("guarded.c", "1.1", protectWorkfile)));
    auto path = [this](const char* name) { return platform::files::windowsPath((folder / name).string()); };
    for (const char* name : {"guarded.c", "Main.c"}) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the unlock changes its attribute.
        std::ofstream(folder / name) << "text";
        // The extra parentheses keep the macro from splitting its arguments at the comma between
        // the template arguments.
        EXPECT_EQ((exchangeAbout<ClientRequestUnlock, ServerResponseUnlock>(server, path(name))),
                  PendingRequests::Outcome::answered);
    }
    EXPECT_EQ(platform::files::isReadOnly(path("guarded.c")), true);
    EXPECT_EQ(platform::files::isReadOnly(path("Main.c")), false);

    // A lock makes the file writable again even though its archive protects workfiles.
    EXPECT_EQ((exchangeAbout<ClientRequestLock, ServerResponseLock>(server, path("guarded.c"))),
              PendingRequests::Outcome::answered);
    EXPECT_EQ(platform::files::isReadOnly(path("guarded.c")), false);
}

// The server names the file an answer changes: only a file that a request
// waiting for its answer named is touched, and a transaction that ends
// without its answer tells its caller the request was refused.
TEST_F(CachedDirectories, AnswersTouchOnlyFilesThatAWaitingRequestNamed) {
    server.send(notification<ServerNotificationCheckIn>("a", summary("guarded.c", "1.1", protectWorkfile)));
    auto path = [this](const char* name) { return platform::files::windowsPath((folder / name).string()); };
    std::ofstream(folder / "guarded.c") << "text";
    std::ofstream(folder / "other.c") << "text";
    // Each file starts in the state its answer would change: guarded.c is writable and would
    // become read-only by an unlock, other.c is read-only and would become writable by a lock.
    platform::files::setReadOnly(path("other.c"), true);

    ServerResponseUnlock unasked;
    unasked.projectName = "P";
    unasked.viewName = "Trunk";
    unasked.appendedPath = "a";
    unasked.shortWorkfileName = "guarded.c";
    unasked.workfileName = path("guarded.c");
    server.send(unasked);
    ServerResponseLock unaskedLock;
    unaskedLock.workfileName = path("other.c");
    server.send(unaskedLock);
    // The request waiting during this exchange names no workfile, so it does not entitle either
    // answer to touch a file.
    handled();
    EXPECT_EQ(platform::files::isReadOnly(path("guarded.c")), false);
    EXPECT_EQ(platform::files::isReadOnly(path("other.c")), true);
    EXPECT_EQ(count("Ignored an answer about a file no request named: " + path("other.c")), 1);

    // A lock of other.c answered for guarded.c changes neither.
    PendingRequests::Outcome outcome = PendingRequests::Outcome::lost;
    Caller caller([&] {
        auto request = std::make_unique<ClientRequestLock>();
        request->commandArgs.workfileName = path("other.c");
        outcome = app().sendMessageAndWaitForResponse(std::move(request));
    });
    std::int32_t number = readExchange<ClientRequestLock>(server);
    // An answer about another file does not count as the answer to this request, so the
    // transaction end that follows reports it as refused.
    ServerResponseLock misdirected;
    misdirected.workfileName = path("guarded.c");
    server.send(misdirected);
    server.send(transactionEnd(number));
    ASSERT_TRUE(caller.finishesWithin(5000));
    EXPECT_EQ(outcome, PendingRequests::Outcome::refused);
    EXPECT_EQ(platform::files::isReadOnly(path("other.c")), true);

    EXPECT_EQ((exchangeAbout<ClientRequestLock, ServerResponseLock>(server, path("other.c"), false)),
              PendingRequests::Outcome::refused);
    EXPECT_EQ(platform::files::isReadOnly(path("other.c")), true);
}

TEST_F(ConnectedProvider, ARefusedLoginKeepsTheReasonAndAsksForNoProjects) {
    // Preset to the opposite of what is expected, so a logIn that never wrote its result would
    // fail the check.
    auto result = ServerConnection::LoginResult::loggedIn;
    std::string failure;
    Caller caller([&] { result = app().getConnection().logIn(testServer(), "joe", {}, failure); });
    server.accept();
    std::int32_t number = readExchange<ClientRequestLogin>(server);
    ServerResponseLogin refused;
    // The second result decides: a true first result with a false second one is still a refusal.
    refused.loginResult = true;
    refused.secondLoginResult = false;
    refused.failureReason = "Wrong user name or password.";
    server.send(refused);
    server.send(transactionEnd(number));
    ASSERT_TRUE(caller.finishesWithin(5000));
    EXPECT_EQ(result, ServerConnection::LoginResult::failed);
    EXPECT_EQ(failure, "Wrong user name or password.");
    EXPECT_EQ(app().getConnection().loggedInUser(), "");
    // Unloading comes before the read: with the client gone no later request can arrive, so null
    // shows that no project list was asked for.
    ProviderApp::unload();
    EXPECT_EQ(server.next(), nullptr);  // nothing followed the end
    start();
}

TEST_F(ConnectedProvider, AnAcceptedLoginAsksForTheProjectListWhichEndsTheLogin) {
    auto result = ServerConnection::LoginResult::failed;
    std::string failure;
    Caller caller([&] { result = app().getConnection().logIn(testServer(), "joe", {}, failure); });
    server.accept();
    std::int32_t number = readExchange<ClientRequestLogin>(server);
    server.send(loginAnswer(true));
    server.send(transactionEnd(number));

    // logIn sends this request itself once the login transaction has ended; the test never calls
    // for it.
    EXPECT_EQ(server.expect<ClientRequestListProjects>()->serverName.get(), "TestServer");
    EXPECT_FALSE(caller.finishesWithin(100));  // waits for the list
    // The user is not recorded before the list has arrived, although the server has already
    // accepted the login.
    EXPECT_EQ(app().getConnection().loggedInUser(), "");
    ServerResponseListProjects projects;
    projects.projectNames = std::vector<std::string>{"Alpha", "Beta"};
    // Runs parallel to the names: Alpha has one property, Beta has an empty map.
    projects.projectProperties = std::vector<std::map<std::string, std::string>>{{{"k", "1"}}, {}};
    // No transaction end follows; the list alone releases logIn.
    server.send(projects);
    ASSERT_TRUE(caller.finishesWithin(5000));
    EXPECT_EQ(result, ServerConnection::LoginResult::loggedIn);
    EXPECT_EQ(app().getConnection().loggedInUser(), "joe");
    EXPECT_TRUE(app().getServerProjects().isKnownProject("Alpha"));
    EXPECT_TRUE(app().getServerProjects().isKnownProject("Beta"));
    // Project names are compared with their case, unlike workfile names in the cache.
    EXPECT_FALSE(app().getServerProjects().isKnownProject("alpha"));
}
