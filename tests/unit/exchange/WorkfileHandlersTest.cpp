// The answers that write workfiles, end to end through the connection: what
// reaches the disk and the cache, and what a server cannot make the client do.
#include "tests/unit/exchange/ProviderFixture.h"

#include "tests/unit/workfile/ArchiveFixture.h"

namespace {

constexpr std::int32_t expandKeywords = 1 << ArchiveAttributes::EXPANDKEYWORDS;
constexpr std::int32_t protectWorkfile = 1 << ArchiveAttributes::PROTECTWORKFILE;
constexpr std::int32_t deleteWork = 1 << ArchiveAttributes::DELETEWORK;

// An installation with the usual keyword settings and directory "a" of
// project P cached.
class Workfiles : public ConnectedProvider {
protected:
    void SetUp() override {
        ConnectedProvider::SetUp();
        useUtc();
        ProviderApp::unload();  // the keyword settings are read at start-up
        std::filesystem::create_directories(folder / "zarnBehaviorProperties");
        std::ofstream(folder / "zarnBehaviorProperties" / "zarn.keywords.properties", std::ios::binary)
            << usualKeywordsFile();
        start();
        Caller caller([] { app().lookupDirectoryManager("P", "Trunk", "a"); });
        server.accept();
        answerRegistration(server);
        ASSERT_TRUE(caller.finishesWithin(5000));
    }
    std::string path(const std::string& relative) const {
        return platform::files::windowsPath((folder / relative).string());
    }
    std::string contentOf(const std::string& relative) const {
        std::ifstream file(folder / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    static ArchiveRecordPtr record(const std::string& name) {
        return app().fetchDirectoryManager("P", "Trunk", "a")->findArchiveInfo(name);
    }

    // The server's answer to a get of `workfileName`: revision 1.2 of
    // trunkArchive() with the given attributes and stored content.
    static ServerResponseGetRevision revision(const std::string& workfileName, std::int32_t attributes,
                                              const std::string& content) {
        ServerResponseGetRevision answer;
        answer.workfileName = workfileName;
        answer.projectName = "P";
        answer.viewName = "Trunk";
        answer.appendedPath = "a";
        answer.revisionString = "1.2";
        answer.summary = summary(workfileName.substr(workfileName.find_last_of('\\') + 1), "1.4", attributes);
        answer.content = bytes(content);
        answer.hasLogfileInfo = true;
        answer.logfileInfo = receivedArchive(trunkArchive());
        return answer;
    }

    // A get of `workfileName` answered with `answers` before its end.
    PendingRequests::Outcome get(const std::string& workfileName, const std::vector<ServerResponseGetRevision>& answers) {
        PendingRequests::Outcome outcome = PendingRequests::Outcome::lost;
        Caller caller([&] {
            auto request = std::make_unique<ClientRequestGetRevision>();
            request->commandArgs.workfileName = workfileName;
            outcome = app().sendMessageAndWaitForResponse(std::move(request));
        });
        std::int32_t number = readExchange<ClientRequestGetRevision>(server);
        for (const auto& answer : answers) server.send(answer);
        server.send(transactionEnd(number));
        EXPECT_TRUE(caller.finishesWithin(5000));
        return outcome;
    }
};

}  // namespace

TEST_F(Workfiles, AFetchedRevisionIsExpandedIntoItsFolderAndRecorded) {
    std::string name = path("new\\sub\\a.c");
    EXPECT_EQ(get(name, {revision(name, expandKeywords | protectWorkfile, "$Revision$ x")}),
              PendingRequests::Outcome::answered);
    EXPECT_EQ(contentOf("new/sub/a.c"), "$Revision: 1.2 $ x");
    EXPECT_EQ(platform::files::isReadOnly(name), true);
    EXPECT_EQ(record("a.c")->getFetchedRevision(), "1.2");

    // Fetched again: the protected file is overwritten, here with nothing.
    EXPECT_EQ(get(name, {revision(name, protectWorkfile, "")}), PendingRequests::Outcome::answered);
    EXPECT_EQ(contentOf("new/sub/a.c"), "");
    EXPECT_EQ(platform::files::isReadOnly(name), true);
}

// The server names the file to write: a name no waiting request carries,
// whether beside the requested one or in place of it, writes nothing.
TEST_F(Workfiles, AnAnswerForAFileNobodyAskedForWritesNothing) {
    std::string asked = path("a.c"), other = path("evil\\x.c");
    EXPECT_EQ(get(asked, {revision(other, 0, "planted")}), PendingRequests::Outcome::refused);
    EXPECT_FALSE(std::filesystem::exists(folder / "evil"));
    EXPECT_FALSE(std::filesystem::exists(folder / "a.c"));
    EXPECT_EQ(count("Ignored an answer about a file no request named: " + other), 1);
    EXPECT_EQ(record("x.c"), nullptr);
}

// A workfile that cannot be written is no fetched revision, though the
// cache shows the archive's new summary.
TEST_F(Workfiles, AnUnwritableWorkfileIsNotTakenForAFetch) {
    std::filesystem::create_directories(folder / "a.c");  // a folder where the file would go
    std::string name = path("a.c");
    get(name, {revision(name, 0, "text")});
    EXPECT_EQ(count("Error writing file to: '" + name + "'"), 1);
    ASSERT_TRUE(record("a.c"));
    EXPECT_EQ(record("a.c")->getSummary().defaultRevisionString.get(), "1.4");
    EXPECT_EQ(record("a.c")->getFetchedRevision(), "");
}

// A confirmed check-in rewrites an expanding archive's workfile from the
// content that was sent, then applies DELETEWORK; a check-in whose answer
// names another file leaves both alone.
TEST_F(Workfiles, ACheckInRewritesOrDeletesTheWorkfileItSent) {
    auto checkIn = [this](const std::string& sentName, const std::string& answeredName, std::int32_t attributes) {
        Caller caller([&] {
            auto request = std::make_unique<ClientRequestCheckIn>();
            request->commandArgs.fullWorkfileName = sentName;
            app().sendMessageAndWaitForResponse(std::move(request));
        });
        std::int32_t number = readExchange<ClientRequestCheckIn>(server);
        ServerResponseCheckIn answer;
        answer.workfileName = answeredName;
        answer.projectName = "P";
        answer.viewName = "Trunk";
        answer.appendedPath = "a";
        answer.summary = summary("main.c", "1.5", attributes);
        answer.hasLogfileInfo = true;
        ArchiveSpec spec = trunkArchive();
        spec.revisions.insert(spec.revisions.begin(), RevisionSpec("1.5", 1, march3rd2003 + day, "Fifth."));
        answer.logfileInfo = receivedArchive(spec);
        server.send(answer);
        server.send(transactionEnd(number));
        EXPECT_TRUE(caller.finishesWithin(5000));
    };
    std::string name = path("main.c");
    std::ofstream(folder / "main.c") << "$Revision: 1.4 $";
    app().getCheckInContents().put("P", "a", "main.c", bytes("$Revision$"));
    checkIn(name, name, expandKeywords);
    EXPECT_EQ(contentOf("main.c"), "$Revision: 1.5 $");
    EXPECT_EQ(record("main.c")->getSummary().defaultRevisionString.get(), "1.5");

    checkIn(name, path("other.c"), deleteWork);
    EXPECT_TRUE(std::filesystem::exists(folder / "main.c"));
    checkIn(name, name, deleteWork);
    EXPECT_FALSE(std::filesystem::exists(folder / "main.c"));
}
