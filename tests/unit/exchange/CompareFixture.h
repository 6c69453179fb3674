// Logged in as joe, with a compare "tool" that writes its arguments and the
// left file's content, and the server's side of the compare's gets.
#pragma once

#include "tests/unit/exchange/LoggedInFixture.h"

#include "platform/environment.h"
#include "tests/unit/workfile/ArchiveFixture.h"
#include "provider/entry/VisualCompareLauncher.h"

// Alpha's folder C:\work\a on disk, a.c archived with tip 1.2, and joe's
// compare template naming the test's tool.
class Comparing : public LoggingIn {
protected:
    void SetUp() override {
        LoggingIn::SetUp();
        ::setenv("ZARN_DRIVE_C", (folder.string() + "/c/").c_str(), 1);
        std::filesystem::create_directories(folder / "c" / "work" / "a");
        std::filesystem::create_directories(folder / "my tools");
        tool = folder / "my tools" / "cmp.sh";
        std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" << output().string()
                            << "'\ncat \"$1\" >> '" << output().string() << "'\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        setTemplate(tool.string() + " file1Name file2Name /x");
        ASSERT_EQ(loggedIn(), SCC_OK);
    }
    void TearDown() override {
        LoggingIn::TearDown();
        ::unsetenv("ZARN_DRIVE_C");
    }

    static constexpr std::int32_t expandKeywords = 1 << ArchiveAttributes::EXPANDKEYWORDS;

    // The provider started again, with the usual keyword settings (read at
    // start-up), and logged in.
    void restartWithKeywords() {
        SccUninitialize(context);
        context = nullptr;
        ProviderApp::unload();
        std::filesystem::create_directories(folder / "zarnBehaviorProperties");
        std::ofstream(folder / "zarnBehaviorProperties" / "zarn.keywords.properties", std::ios::binary)
            << usualKeywordsFile();
        start();
        ASSERT_EQ(loggedIn(), SCC_OK);
    }

    static std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
    static std::string contentOf(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    void setTemplate(const std::string& commandTemplate) {
        std::ofstream(folder / "zarnUserData" / "zarn.username.joe.properties")
            << "ZARN_ExternalVisualCompareCommandLineTag=" << commandTemplate << "\r\n";
    }
    std::filesystem::path output() const { return folder / "tool.out"; }
    std::filesystem::path workfile() const { return folder / "c" / "work" / "a" / "a.c"; }
    // Every user's temporary folder, and this user's own below it.
    std::filesystem::path sharedTempFolder() const { return folder / "ZARNTempFiles"; }
    std::filesystem::path tempFolder() const { return sharedTempFolder() / platform::environment::logonUserName(); }
    std::string tempName(const std::string& last) const {
        return platform::files::windowsPath(tempFolder().string()) + "\\" + last;
    }
    bool tempFolderEmpty() const {
        return !std::filesystem::exists(tempFolder()) || std::filesystem::is_empty(tempFolder());
    }

    static SkinnyLogfileInfo archive(std::vector<std::uint8_t> digest, std::int32_t attributes = 0) {
        SkinnyLogfileInfo info = summary("a.c", "1.2", attributes);
        info.defaultRevisionDigest = std::move(digest);
        return info;
    }
    static std::vector<std::uint8_t> digestOf(const std::string& text) {
        auto digest = sha1Digest(bytes(text));
        return {digest.begin(), digest.end()};
    }
    // The server refuses the revision's get with "No such revision.".
    void refuseGet() {
        std::int32_t number = readExchange<ClientRequestGetRevision>(server);
        server.send(transactionBegin(number));
        ServerResponseError error;
        error.errorMessage = "No such revision.";
        server.send(error);
        server.send(transactionEnd(number));
    }
    // Answers a get with the content given, or "rev " and the revision
    // asked for, and the archive's full information (trunkArchive()) when it
    // keeps keywords; the request's workfile name is kept. `beforeAnswer`
    // runs with it between the request and the answer.
    void answerGet(std::vector<std::string>* asked = nullptr, const std::optional<std::string>& content = std::nullopt,
                   std::int32_t attributes = 0, const std::function<void(const std::string&)>& beforeAnswer = {}) {
        std::unique_ptr<ClientRequestGetRevision> request;
        std::int32_t number = readExchange(server, &request);
        if (asked) asked->push_back(request->commandArgs.workfileName.get());
        EXPECT_EQ(request->commandArgs.fullWorkfileName.get(), "C:\\work\\a\\a.c");
        EXPECT_EQ(request->commandArgs.shortWorkfileName.get(), "a.c");
        EXPECT_EQ(request->commandArgs.userName.get(), "joe");
        EXPECT_FALSE(request->commandArgs.byLabelFlag.get());
        if (beforeAnswer) beforeAnswer(request->commandArgs.workfileName.get());
        ServerResponseGetRevision answer;
        answer.workfileName = request->commandArgs.workfileName;
        answer.projectName = request->projectName;
        answer.viewName = request->viewName;
        answer.appendedPath = request->appendedPath;
        answer.revisionString = request->commandArgs.revisionString;
        answer.summary = archive(digestOf("one"), attributes);
        answer.content = bytes(content.value_or("rev " + request->commandArgs.revisionString.get()));
        answer.hasLogfileInfo = (attributes & expandKeywords) != 0;
        if (answer.hasLogfileInfo.get()) answer.logfileInfo = receivedArchive(trunkArchive());
        server.send(answer);
        server.send(transactionEnd(number));
    }

    // SccDiff of a.c whose archive has this digest: the first call
    // registers the folder and takes its listing, a later one finds the
    // cache and its record replaced.
    SCCRTN diff(LONG options, std::vector<std::uint8_t> digest, const std::function<void()>& serverSide = [] {},
                std::int32_t attributes = 0) {
        DirectoryManagerProxy* cache = app().fetchDirectoryManager("Alpha", "Trunk", "");
        if (cache) cache->updateArchiveInfo(std::make_shared<const ArchiveRecord>(archive(digest, attributes)));
        SCCRTN result = SCC_E_NONSPECIFICERROR;
        Caller caller([&] { result = SccDiff(context, nullptr, "C:\\work\\a\\a.c", options, nullptr); });
        if (!cache) answerRegistration(server, {archive(std::move(digest), attributes)});
        serverSide();
        EXPECT_TRUE(caller.finishesWithin(10000));
        return result;
    }
    void write(const std::string& content) { std::ofstream(workfile(), std::ios::binary) << content; }

    std::filesystem::path tool;
};
