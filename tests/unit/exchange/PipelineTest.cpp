// Calls over many files or folders against a scripted server that reads
// every request of the call before it answers any: the requests go out
// together, and the answers, in whatever order, reach the right files.
#include "tests/unit/exchange/DailyWorkFixture.h"

#include "provider/entry/IdeText.h"

#include <algorithm>

namespace {

// At namespace scope because the callback below gets only the text and its type, nothing that
// could lead it to a fixture. It therefore outlives each test.
std::vector<std::pair<DWORD, std::string>> received;
long SCCAPI receive(LPCSTR text, DWORD type) {
    received.emplace_back(type, text ? text : "");
    return SCC_MSG_RTN_OK;
}
// Keeps the order of arrival and drops every type but SCC_MSG_ERROR, so a test can compare the
// whole vector and so also prove that no further error came.
std::vector<std::string> errorLines() {
    std::vector<std::string> lines;
    for (const auto& [type, text] : received)
        if (type == SCC_MSG_ERROR) lines.push_back(text);
    return lines;
}

// One request of a call as the server read it: its transaction and itself.
template <class Request>
struct Read {
    // The answer has to go back under this number; see answerInside.
    std::int32_t number;
    std::unique_ptr<Request> request;
};

// Returns only once all count exchanges are read, in the order sent, so the caller cannot answer
// one early. A provider that waited for its first answer before sending the second request would
// leave the second read without one.
template <class Request>
std::vector<Read<Request>> readAll(ScriptedServer& server, std::size_t count) {
    std::vector<Read<Request>> all;
    for (std::size_t i = 0; i < count; ++i) {
        Read<Request> read;
        // Also checks that the begin and the end around the request carry the same number.
        read.number = readExchange(server, &read.request);
        all.push_back(std::move(read));
    }
    return all;
}

}  // namespace

// Joe's project Alpha open at C:\work\a with the text output above, the
// folder's listing given by the test.
class ManyFiles : public DailyWork {
protected:
    void SetUp() override {
        DailyWork::SetUp();
        // Lines left by an earlier test would otherwise turn up in errorLines.
        received.clear();
    }
    // Void because the ASSERT macros return without a value. Call it before the call under test:
    // the root folder's listing is then already asked for and answered, and readAll meets only the
    // requests it expects.
    void open(std::vector<SkinnyLogfileInfo> summaries) {
        char projName[261] = "", auxProjPath[261] = "";
        SCCRTN result = SCC_E_NONSPECIFICERROR;
        // On a thread of its own, since the opening waits for the listing that this thread sends
        // next.
        Caller opening([&] {
            result = SccOpenProject(context, nullptr, nullptr, projName, "C:\\work\\a", auxProjPath, "", &receive, 0);
        });
        answerListing(std::move(summaries));
        ASSERT_TRUE(opening.finishesWithin(10000));
        ASSERT_EQ(result, SCC_OK);
    }
    // The answer inside its own transaction, begun and ended.
    void answerInside(std::int32_t number, const WireMessage& answer) {
        // With many transactions open at once, the number is what ties an answer to its request.
        // The refusal of a check-in below, for one, carries nothing but its message.
        server.send(transactionBegin(number));
        server.send(answer);
        server.send(transactionEnd(number));
    }
};

// The first listings of a hundred folders are all asked for before the first
// is answered; answered last to first, each folder's status comes from its own.
TEST_F(ManyFiles, AStatusOfAHundredFoldersRegistersThemAllAtOnce) {
    // One file per folder, from d0\f0.c to d99\f99.c, so that a hundred files need a hundred
    // listings. No open comes first: the status call itself has to ask for them.
    std::vector<std::string> files;
    for (int i = 0; i < 100; ++i) files.push_back("C:\\work\\a\\d" + std::to_string(i) + "\\f" + std::to_string(i) + ".c");
    // -1 differs from SCC_STATUS_NOTCONTROLLED, so an odd file whose entry is never written fails
    // the check at the end; a start value of 0 would hide that.
    std::vector<LONG> statuses(files.size(), -1);
    SCCRTN result = run(files, [&](LONG n, LPCSTR* names) { return SccQueryInfo(context, n, names, statuses.data()); },
                        [&] {
                            auto registrations = readAll<ClientRequestRegisterClientListener>(server, files.size());
                            // Reversing also pairs each even folder with an odd one: were answers
                            // matched by arrival, d0 would get the empty listing of d99, and every
                            // status would come out wrong.
                            std::reverse(registrations.begin(), registrations.end());
                            for (auto& [number, request] : registrations) {
                                // Folder dN has the file fN.c, except the odd ones, which are empty.
                                const std::string path = request->appendedPath.get();
                                // Drops the leading d: "d37" gives 37.
                                const int n = std::stoi(path.substr(1));
                                std::vector<SkinnyLogfileInfo> summaries;
                                if (n % 2 == 0) summaries.push_back(archive("f" + std::to_string(n) + ".c", {}));
                                auto answer = listing(path, std::move(summaries));
                                // listing fills in the project name "P"; the answer must name the
                                // project that was asked about.
                                answer.projectName = request->projectName;
                                answerInside(number, answer);
                            }
                        });
    EXPECT_EQ(result, SCC_OK);
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(statuses[i] != SCC_STATUS_NOTCONTROLLED, i % 2 == 0) << files[i];
}

// Fifty gets, all read before the first answer; answered last to first, with
// one of them refused: that file alone fails, with its reason as its one
// error line, and every other file holds its revision.
TEST_F(ManyFiles, TheGetsOfFiftyFilesGoOutTogetherAndARefusalFailsOnlyItsFile) {
    std::vector<SkinnyLogfileInfo> summaries;
    std::vector<std::string> files;
    for (int i = 0; i < 50; ++i) {
        const std::string shortName = "g" + std::to_string(i) + ".c";
        summaries.push_back(archive(shortName, {}));
        files.push_back(name(shortName));
    }
    // Makes all fifty files known with one listing, so the gets are the only requests the server
    // has to read afterwards.
    open(std::move(summaries));
    SCCRTN result = run(files, [&](LONG n, LPCSTR* names) { return SccGet(context, nullptr, n, names, 0, nullptr); },
                        [&] {
                            auto gets = readAll<ClientRequestGetRevision>(server, files.size());
                            // From g49.c down to g0.c, the refusal of g7.c comes after 42 answers
                            // and before the last 7, so files on both sides of it must still
                            // succeed.
                            std::reverse(gets.begin(), gets.end());
                            for (auto& [number, request] : gets) {
                                const auto& args = request->commandArgs;
                                if (args.shortWorkfileName.get() == "g7.c") {
                                    ServerResponseError refusal;
                                    refusal.errorMessage = "No revision 1.2 of g7.c.";
                                    refusal.projectName = request->projectName;
                                    refusal.viewName = request->viewName;
                                    answerInside(number, refusal);
                                    continue;
                                }
                                ServerResponseGetRevision answer;
                                answer.workfileName = args.workfileName;
                                answer.projectName = request->projectName;
                                answer.viewName = request->viewName;
                                answer.appendedPath = request->appendedPath;
                                answer.revisionString = "1.2";
                                answer.summary = archive(args.shortWorkfileName.get(), {});
                                // The content names its file, so an answer written to the wrong
                                // file shows in the comparison below.
                                answer.content = bytes("one " + args.shortWorkfileName.get());
                                answerInside(number, answer);
                            }
                        });
    // One failed file is enough to fail the call as a whole, though the other 49 were fetched.
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    for (int i = 0; i < 50; ++i) {
        const std::string shortName = "g" + std::to_string(i) + ".c";
        // The refused file must stay empty, without another file's content.
        EXPECT_EQ(contentOf(shortName), i == 7 ? "" : "one " + shortName);
    }
    EXPECT_EQ(errorLines(), std::vector<std::string>{name("g7.c") + ": No revision 1.2 of g7.c."});
    const auto log = logged();
    // Exactly one entry: the refusal is logged once, for its own file. The messages come without
    // time stamps, so they can be compared whole.
    EXPECT_EQ(std::count(log.begin(), log.end(), "\tcaught CString exception for: '" + name("g7.c") +
                                                     "': 'No revision 1.2 of g7.c.'"),
              1);
}

// A check-in of three files and an add of two: every request of each call
// out before the first answer, the answers in another order, the one
// refused failing alone.
TEST_F(ManyFiles, CheckInsAndCreationsGoOutTogether) {
    open({archive("a.c", {{"joe", "1.2"}}), archive("b.c", {{"joe", "1.2"}}), archive("c.c", {{"joe", "1.2"}})});
    // Each content names its file, for the check of what was sent. n1.c and n2.c are written too
    // but are missing from the listing, so the server does not yet have them.
    for (const char* shortName : {"a.c", "b.c", "c.c", "n1.c", "n2.c"}) write(shortName, std::string("new ") + shortName);
    SCCRTN result = run(names({"a.c", "b.c", "c.c"}),
                        [&](LONG n, LPCSTR* files) { return SccCheckin(context, nullptr, n, files, "why", 0, nullptr); },
                        [&] {
                            auto checkIns = readAll<ClientRequestCheckIn>(server, 3);
                            // The first and last change places, which leaves the refusal between
                            // two accepted check-ins.
                            std::swap(checkIns[0], checkIns[2]);
                            for (auto& [number, request] : checkIns) {
                                const auto& args = request->commandArgs;
                                EXPECT_EQ(std::string(request->workfileContent.get().begin(),
                                                      request->workfileContent.get().end()),
                                          "new " + args.shortWorkfileName.get());
                                if (args.shortWorkfileName.get() == "b.c") {
                                    ServerResponseError refusal;
                                    refusal.errorMessage = "b.c is locked by joel.";
                                    answerInside(number, refusal);
                                    continue;
                                }
                                ServerResponseCheckIn answer;
                                answer.workfileName = args.fullWorkfileName;
                                answer.projectName = request->projectName;
                                answer.viewName = request->viewName;
                                answer.appendedPath = request->appendedPath;
                                answer.summary = archive(args.shortWorkfileName.get(), {});
                                // Above the 1.2 the files were opened with, so the cache shows
                                // which answers reached it.
                                answer.summary.defaultRevisionString = "1.3";
                                answerInside(number, answer);
                            }
                        });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(errorLines(), std::vector<std::string>{name("b.c") + ": b.c is locked by joel."});
    // The opening already registered this folder, so the lookup needs no answer from the server.
    // The reference is used again after the add.
    DirectoryManagerProxy& cache = app().lookupDirectoryManager("Alpha", "Trunk", "");
    EXPECT_EQ(cache.lookupArchiveInfo("a.c")->getSummary().defaultRevisionString.get(), "1.3");
    // The refused file keeps the revision from the opening.
    EXPECT_EQ(cache.lookupArchiveInfo("b.c")->getSummary().defaultRevisionString.get(), "1.2");
    EXPECT_EQ(cache.lookupArchiveInfo("c.c")->getSummary().defaultRevisionString.get(), "1.3");

    result = run(names({"n1.c", "n2.c"}),
                 [&](LONG n, LPCSTR* files) { return SccAdd(context, nullptr, n, files, "new", nullptr, nullptr); },
                 [&] {
                     auto creations = readAll<ClientRequestCreateArchive>(server, 2);
                     std::reverse(creations.begin(), creations.end());
                     for (auto& [number, request] : creations) {
                         ServerResponseCreateArchive answer;
                         answer.projectName = request->projectName;
                         answer.viewName = request->viewName;
                         answer.appendedPath = request->appendedPath;
                         // The request is read for its full name, while the cache is searched by
                         // short name, so the summary needs the path cut off.
                         answer.summary = archive(std::string(shortFileName(request->commandArgs.fullWorkfileName.get())), {});
                         answer.summary.defaultRevisionString = "1.1";
                         answerInside(number, answer);
                     }
                 });
    EXPECT_EQ(result, SCC_OK);
    // Neither was in the opening's listing, so finding them shows that the answers to the add
    // entered them.
    EXPECT_TRUE(cache.lookupArchiveInfo("n1.c"));
    EXPECT_TRUE(cache.lookupArchiveInfo("n2.c"));
}
