// A provider logged in as joe with a real folder of Alpha's on disk, and the
// server's side of the listing, the get and the request for full archive
// information of its files.
#pragma once

#include "tests/unit/exchange/LoggedInFixture.h"

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>

// Logged in as joe with Alpha's folder C:\work\a on disk below the test's
// folder, its listing of a.c, b.c and c.c (c.c not on the server).
class DailyWork : public LoggingIn {
protected:
    void SetUp() override {
        LoggingIn::SetUp();
        ::setenv("ZARN_DRIVE_C", (folder.string() + "/c/").c_str(), 1);
        std::filesystem::create_directories(folder / "c" / "work" / "a");
        ASSERT_EQ(loggedIn(), SCC_OK);
    }
    void TearDown() override {
        LoggingIn::TearDown();
        ::unsetenv("ZARN_DRIVE_C");
    }
    std::filesystem::path native(const std::string& shortName) const { return folder / "c" / "work" / "a" / shortName; }
    static std::string name(const std::string& shortName) { return "C:\\work\\a\\" + shortName; }
    void write(const std::string& shortName, const std::string& text) {
        std::ofstream(native(shortName), std::ios::binary) << text;
    }
    std::string contentOf(const std::string& shortName) const {
        std::ifstream file(native(shortName), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // The folder's first listing: a.c and b.c (digest of "one"), locked as given.
    void answerListing(const std::map<std::string, std::string>& lockedBy = {}) {
        std::vector<SkinnyLogfileInfo> summaries;
        for (const char* shortName : {"a.c", "b.c"}) summaries.push_back(archive(shortName, lockedBy));
        answerListing(std::move(summaries));
    }
    void answerListing(std::vector<SkinnyLogfileInfo> summaries) {
        std::unique_ptr<ClientRequestRegisterClientListener> request;
        std::int32_t number = readExchange(server, &request);
        ServerResponseRegisterClientListener answer = listing(request->appendedPath.get(), std::move(summaries));
        answer.projectName = request->projectName;
        server.send(answer);
        server.send(transactionEnd(number));
    }
    static SkinnyLogfileInfo archive(const std::string& shortName, const std::map<std::string, std::string>& lockedBy,
                                     std::int32_t attributes = 0) {
        SkinnyLogfileInfo info = summary(shortName, "1.2", attributes);
        auto digest = sha1Digest(bytes("one"));
        info.defaultRevisionDigest = std::vector<std::uint8_t>(digest.begin(), digest.end());
        info.lockedRevisions = lockedBy;
        info.lockCount = static_cast<std::int32_t>(lockedBy.size());
        return info;
    }
    // Answers a get of the file with revision 1.2 holding "one", locked as
    // given; the request is kept where asked.
    void answerGet(std::int32_t attributes = 0, std::unique_ptr<ClientRequestGetRevision>* asked = nullptr,
                   const std::map<std::string, std::string>& lockedBy = {}) {
        std::unique_ptr<ClientRequestGetRevision> request;
        std::int32_t number = readExchange(server, &request);
        ServerResponseGetRevision answer;
        answer.workfileName = request->commandArgs.workfileName;
        answer.projectName = request->projectName;
        answer.viewName = request->viewName;
        answer.appendedPath = request->appendedPath;
        answer.revisionString = "1.2";
        answer.summary = archive(request->commandArgs.shortWorkfileName.get(), lockedBy, attributes);
        answer.content = bytes("one");
        server.send(answer);
        server.send(transactionEnd(number));
        if (asked) *asked = std::move(request);
    }
    static std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
    // Answers a lock, checked to ask for `revision`, with joe's lock on it.
    void lockAnswered(const std::string& revision) {
        std::unique_ptr<ClientRequestLock> request;
        std::int32_t number = readExchange(server, &request);
        EXPECT_EQ(request->commandArgs.revisionString.get(), revision);
        ServerResponseLock answer;
        answer.workfileName = request->commandArgs.workfileName;
        answer.summary = archive(request->commandArgs.shortWorkfileName.get(), {{"joe", revision}});
        server.send(answer);
        server.send(transactionEnd(number));
    }

    // Nothing was sent since the last exchange: the next request the server
    // reads is the get of b.c that follows (after the folder's first listing,
    // when it has none yet).
    void expectNothingSent(bool listFirst = false) {
        std::unique_ptr<ClientRequestGetRevision> asked;
        EXPECT_EQ(run(names({"b.c"}),
                      [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, nullptr); },
                      [&] {
                          if (listFirst) answerListing();
                          answerGet(0, &asked);
                      }),
                  SCC_OK);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->commandArgs.shortWorkfileName.get(), "b.c");
    }

    std::vector<std::string> names(std::initializer_list<const char*> shortNames) {
        std::vector<std::string> result;
        for (const char* shortName : shortNames) result.push_back(name(shortName));
        return result;
    }
    template <class Call>
    SCCRTN run(const std::vector<std::string>& files, Call call, const std::function<void()>& serverSide) {
        std::vector<const char*> pointers;
        for (const auto& file : files) pointers.push_back(file.c_str());
        SCCRTN result = SCC_E_NONSPECIFICERROR;
        Caller caller([&] { result = call(static_cast<LONG>(pointers.size()), pointers.data()); });
        serverSide();
        EXPECT_TRUE(caller.finishesWithin(10000));
        return result;
    }
};

// The answer to a request for full archive information: revisions 1.2 and
// 1.1, described "Revision 1.2" and "Revision 1.1", each label given on 1.2.
inline ServerResponseGetLogfileInfo logfileInfoAnswer(const ClientRequestGetLogfileInfo& request,
                                                      const std::vector<std::string>& labels = {}) {
    ServerResponseGetLogfileInfo answer;
    answer.projectName = request.projectName;
    answer.viewName = request.viewName;
    answer.appendedPath = request.appendedPath;
    answer.shortWorkfileName = request.shortWorkfileName;
    for (std::int16_t minor : {2, 1}) {
        RevisionHeader revision;
        RevisionNumberElement element;
        element.majorNumber = 1;
        element.minorNumber = minor;
        revision.revisionDescriptor.elements = {element};
        revision.description = "Revision 1." + std::to_string(minor);
        answer.logfileInfo.revisions.revisionHeaders.push_back(revision);
    }
    for (const std::string& text : labels) {
        LabelInfo label;
        label.pairCount = 1;
        label.pairs = {LabelNumberPair{1, 2}};
        label.labelString = text;
        answer.logfileInfo.header.labels.push_back(label);
    }
    return answer;
}

// The exchange of a request for full archive information: the answer above,
// or (with `known` false) nothing but the transaction's end.
inline void answerLogfileInfo(ScriptedServer& server, bool known = true, const std::vector<std::string>& labels = {}) {
    std::unique_ptr<ClientRequestGetLogfileInfo> request;
    std::int32_t number = readExchange(server, &request);
    if (known) server.send(logfileInfoAnswer(*request, labels));
    server.send(transactionEnd(number));
}
