// Check-in, add, remove and rename against the scripted server: what each
// entry point sends, what it returns, and the failures that must never be
// reported as success.
#include "tests/unit/exchange/LoggedInFixture.h"

#include "provider/entry/CommandOptions.h"
#include "tests/unit/workfile/ArchiveFixture.h"

#include <cstdlib>
#include <functional>

namespace {

// The attribute names are bit numbers, so they are shifted to give the masks that a summary
// carries.
constexpr std::int32_t expandKeywords = 1 << ArchiveAttributes::EXPANDKEYWORDS;
constexpr std::int32_t binaryFile = 1 << ArchiveAttributes::BINARYFILE;

// Builds a summary at tip 1.4 whose lock fields agree with each other. With joe at 1.3 and joey at
// 1.2, the lockers read "joe,joey" and the lock count is 2.
SkinnyLogfileInfo lockedSummary(const std::string& name, std::map<std::string, std::string> lockedRevisions) {
    SkinnyLogfileInfo info = summary(name, "1.4");
    std::string lockers;
    for (const auto& [user, revision] : lockedRevisions) lockers += (lockers.empty() ? "" : ",") + user;
    info.lockedByString = lockers;
    // The size is read before the map is moved away on the next line.
    info.lockCount = static_cast<std::int32_t>(lockedRevisions.size());
    info.lockedRevisions = std::move(lockedRevisions);
    return info;
}

// Logged in as joe, drive C: in the test's folder, the usual keyword
// settings, and the project root C:\work\a (Alpha, Trunk) cached with these
// archives: main.c locked by joe at 1.3 (and by joey), other.c locked by
// joey only, empty.c, big.bin, text.c expanding keywords, image.bin
// expanding them in a binary file.
class ArchiveChanges : public LoggingIn {
protected:
    void SetUp() override {
        LoggingIn::SetUp();
        // Before any connection exists: no provider thread reads the
        // environment yet.
        std::filesystem::create_directories(folder / "c" / "work" / "a" / "sub");
        ::setenv("ZARN_DRIVE_C", (folder / "c").c_str(), 1);
        // The base fixture has already started the application, so it is stopped here and started
        // again once the settings file exists.
        ProviderApp::unload();  // the keyword settings are read at start-up
        std::filesystem::create_directories(folder / "zarnBehaviorProperties");
        std::ofstream(folder / "zarnBehaviorProperties" / "zarn.keywords.properties", std::ios::binary)
            << usualKeywordsFile();
        start();
        ASSERT_EQ(loggedIn(), SCC_OK);
        // The lookup waits for the server's registration answer, so it runs on a thread of its own
        // while this one sends that answer. Afterwards the directory is cached, and the tests do
        // not have to answer a registration.
        Caller caller([] { app().lookupDirectoryManager("Alpha", "Trunk", ""); });
        answerRegistration(server, {lockedSummary("main.c", {{"joe", "1.3"}, {"joey", "1.2"}}),
                                    lockedSummary("other.c", {{"joey", "1.2"}}), summary("empty.c", "1.1"),
                                    summary("big.bin", "1.1"), summary("text.c", "1.4", expandKeywords),
                                    summary("image.bin", "1.4", expandKeywords | binaryFile)});
        ASSERT_TRUE(caller.finishesWithin(5000));
    }
    // The base fixture is torn down first, so the drive mapping is still there while it finishes.
    void TearDown() override {
        LoggingIn::TearDown();
        ::unsetenv("ZARN_DRIVE_C");
    }

    // The name as the IDE passes it; native() gives the same file in the test's folder, where
    // drive C: is mapped to the subfolder "c".
    static std::string path(const std::string& name) { return "C:\\work\\a\\" + name; }
    std::filesystem::path native(const std::string& name) const { return folder / "c" / "work" / "a" / name; }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(native(name), std::ios::binary) << content;
    }
    std::string contentOf(const std::string& name) const {
        std::ifstream file(native(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // The time stamp in the 32-bit form that the requests carry. The file must exist, because the
    // status is used without a check.
    std::int32_t modified(const std::string& name) const {
        return static_cast<std::int32_t>(platform::files::status(path(name))->modified);
    }
    // The log line expected when an entry point catches a failure for one file. It names the entry
    // point, so the same failure in SccAdd and SccCheckin gives different lines.
    std::string caught(const char* entryPoint, const std::string& name, const std::string& text) const {
        return formatText("\tcaught CString exception in %s for: '%s': '%s'", entryPoint, path(name).c_str(),
                          text.c_str());
    }

    // The entry point on an IDE thread while this thread plays the server.
    static SCCRTN run(const std::function<SCCRTN()>& entryPoint, const std::function<void()>& serverSide = {}) {
        // The start value differs from any expected result, so a call that did not finish cannot
        // look like a success.
        SCCRTN result = SCC_I_ADV_SUPPORT;  // no entry point here returns it
        Caller caller([&] { result = entryPoint(); });
        // Without a server side nothing is answered, so such a call has to finish by itself within
        // the time limit.
        if (serverSide) serverSide();
        EXPECT_TRUE(caller.finishesWithin(10000));
        return result;
    }
    // The names are taken by value because each is replaced by its full path in place. The
    // pointers in files refer to those strings, which stay put since the vector does not change
    // size afterwards.
    static SCCRTN checkIn(std::vector<std::string> names, LPCSTR comment = "", LONG flags = 0,
                          CheckInOptions* options = nullptr) {
        std::vector<LPCSTR> files;
        for (auto& name : names) files.push_back((name = path(name)).c_str());
        // The IDE passes back the record the provider handed out.
        CheckInOptions* handedOut = options ? &app().getCheckInOptions() : nullptr;
        // The test's options are copied into the provider's own record before the call and copied
        // back after it, so the test can see what the call changed, such as a label chosen for all
        // files.
        if (options) *handedOut = *options;
        SCCRTN result =
            SccCheckin(nullptr, nullptr, static_cast<LONG>(files.size()), files.data(), comment, flags, handedOut);
        if (options) *options = *handedOut;
        return result;
    }
    static SCCRTN add(std::vector<std::string> names, LPCSTR comment = nullptr) {
        std::vector<LPCSTR> files;
        for (auto& name : names) files.push_back((name = path(name)).c_str());
        // SccAdd takes one option value for each file; zero asks for nothing special.
        std::vector<LONG> options(files.size(), 0);
        return SccAdd(nullptr, nullptr, static_cast<LONG>(files.size()), files.data(), comment, options.data(),
                      nullptr);
    }
    static SCCRTN remove(const std::string& name) {
        std::string full = path(name);
        LPCSTR files[] = {full.c_str()};
        return SccRemove(nullptr, nullptr, 1, files, nullptr, 0, nullptr);
    }

    // The server's side of one exchange: `answer` runs between the
    // transaction's begin and end; the request is handed back.
    template <class Request>
    std::unique_ptr<Request> serve(const std::function<void(const Request&)>& answer = {}) {
        // Filled by readExchange, and returned so that the test can check the fields after the
        // entry point has finished.
        std::unique_ptr<Request> request;
        // The number read here goes back in both the begin and the end, which ties the answer to
        // this request.
        std::int32_t number = readExchange(server, &request);
        server.send(transactionBegin(number));
        if (answer) answer(*request);
        server.send(transactionEnd(number));
        return request;
    }
    // The server refuses the request, as the reference server does: an
    // error instead of the answer.
    template <class Request>
    std::unique_ptr<Request> refuse(const std::string& reason) {
        // Sent between begin and end, so the error belongs to this request. One sent before the
        // begin would not refuse it, as the remove test shows.
        return serve<Request>([&](const Request& request) { server.send(error(request.appendedPath.get(), reason)); });
    }
    static ServerResponseError error(const std::string& appendedPath, const std::string& reason) {
        ServerResponseError refusal;
        refusal.errorMessage = reason;
        refusal.projectName = "Alpha";
        refusal.viewName = "Trunk";
        refusal.appendedPath = appendedPath;
        return refusal;
    }
    // The confirmation of a check-in: revision 1.5 on top of trunkArchive().
    void confirm(const ClientRequestCheckIn& request, std::int32_t attributes = 0) {
        // Plays a successful check-in: the identifying fields are copied from the request, and
        // both the new summary and the full archive information name 1.5 as the newest revision.
        ServerResponseCheckIn answer;
        answer.workfileName = request.commandArgs.fullWorkfileName;
        answer.projectName = request.projectName;
        answer.viewName = request.viewName;
        answer.appendedPath = request.appendedPath;
        answer.summary = summary(request.commandArgs.shortWorkfileName.get(), "1.5", attributes);
        answer.hasLogfileInfo = true;
        ArchiveSpec spec = trunkArchive();
        // The archive information holds the attributes in 16 bits, the summary in 32, so the same
        // value is narrowed here. Both get it, so that they agree about keyword expansion.
        spec.attributeBits = static_cast<std::int16_t>(attributes);
        // Revisions are listed newest first, so the new one goes to the front.
        spec.revisions.insert(spec.revisions.begin(), RevisionSpec("1.5", 1, march3rd2003 + day, "Fifth."));
        answer.logfileInfo = receivedArchive(spec);
        server.send(answer);
    }
    void created(const ClientRequestCreateArchive& request) {
        ServerResponseCreateArchive answer;
        answer.projectName = request.projectName;
        answer.viewName = request.viewName;
        answer.appendedPath = request.appendedPath;
        const std::string& name = request.commandArgs.fullWorkfileName.get();
        // Takes the short name from the full one: "C:\work\a\new.c" gives "new.c".
        answer.summary = summary(name.substr(name.find_last_of('\\') + 1), "1.1");
        server.send(answer);
    }
    // The cached archive for a short name, or null when there is none, which is how the add test
    // shows that a refused file left nothing behind.
    static ArchiveRecordPtr record(const std::string& name) {
        return app().fetchDirectoryManager("Alpha", "Trunk", "")->findArchiveInfo(name);
    }
};

}  // namespace

TEST_F(ArchiveChanges, ACheckInSendsTheWorkfileWithTheFlagsOfTheCallAndTheLockFromTheSummary) {
    // The label is already chosen for all files, so it is used without showing the dialog.
    CheckInOptions labelForAll;
    labelForAll.labelString = "REL_1";
    labelForAll.ApplyLabelFlag = true;
    labelForAll.useForAllFiles = true;
    CheckInOptions noLabel;
    struct Row {
        const char* name;
        std::string content;
        LPCSTR comment;
        LONG flags;
        CheckInOptions* options;
        // Follows SCC_KEEP_CHECKEDOUT and no other bit: 0x0FFF sets the twelve low bits and still
        // gives false, while adding 0x20 to the flag keeps it true.
        bool lockFlag;
        // Taken from the cached summary by exact user name. For main.c that is 1.3; for other.c,
        // which joey alone has locked, it is empty, since "joe" must not match "joey".
        const char* lockedRevision;  // joe's, not joey's
        bool applyLabel;
        const char* label;
    } rows[] = {
        {"main.c", "int x;\n", "Fixed.", SCC_KEEP_CHECKEDOUT, nullptr, true, "1.3", false, ""},
        {"other.c", "int y;\n", nullptr, 0x0FFF, &labelForAll, false, "", true, "REL_1"},
        {"empty.c", "", "", SCC_KEEP_CHECKEDOUT | 0x20, &noLabel, true, "", false, ""},
    };
    for (const Row& row : rows) {
        write(row.name, row.content);
        // Declared outside the lambdas so that the request outlives the exchange and can be
        // checked here.
        std::unique_ptr<ClientRequestCheckIn> sent;
        EXPECT_EQ(run([&] { return checkIn({row.name}, row.comment, row.flags, row.options); },
                      [&] { sent = serve<ClientRequestCheckIn>([&](const auto& request) { confirm(request); }); }),
                  SCC_OK)
            << row.name;
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->projectName.get(), "Alpha");
        EXPECT_EQ(sent->viewName.get(), "Trunk");
        EXPECT_EQ(sent->appendedPath.get(), "");
        EXPECT_EQ(text(sent->workfileContent.get()), row.content) << row.name;
        const CheckInCommandArgs& args = sent->commandArgs;
        EXPECT_EQ(args.lockFlag.get(), row.lockFlag) << row.name;
        EXPECT_EQ(args.lockedRevisionString.get(), row.lockedRevision) << row.name;
        EXPECT_EQ(args.applyLabelFlag.get(), row.applyLabel) << row.name;
        EXPECT_EQ(args.labelString.get(), row.label) << row.name;
        // A null comment from the IDE is sent as an empty string.
        EXPECT_EQ(args.checkInComment.get(), row.comment ? row.comment : "") << row.name;
        EXPECT_EQ(args.userName.get(), "joe");
        EXPECT_EQ(args.shortWorkfileName.get(), row.name);
        EXPECT_EQ(args.fullWorkfileName.get(), path(row.name));
        EXPECT_EQ(args.projectName.get(), "Alpha");
        EXPECT_EQ(args.viewName.get(), "Trunk");
        EXPECT_EQ(args.workfileTimestamp.get(), modified(row.name)) << row.name;
        EXPECT_TRUE(args.checkInFlagF.get());
        EXPECT_FALSE(args.checkInFlagB.get() || args.checkInFlagC.get() || args.checkInFlagE.get() ||
                     args.checkInFlagG.get() || args.checkInFlagH.get());
        // The cached summary must already name 1.5 when the call returns, so the entry point has
        // waited for the answer to be applied.
        EXPECT_EQ(record(row.name)->getSummary().defaultRevisionString.get(), "1.5");
    }
    EXPECT_TRUE(labelForAll.useForAllFiles);
    EXPECT_TRUE(dialogs->messagesShown().empty());
}

// The server stores keywords contracted; a binary file keeps its length, so
// no later offset moves. The answer expands the workfile for the new
// revision from the content that was sent. What a Comment field held joins
// the check-in comment.
TEST_F(ArchiveChanges, KeywordArchivesAreSentContractedAndRewrittenFromWhatWasSent) {
    using namespace std::string_literals;
    // The binary row uses string literals with a length, because its first byte is zero and an
    // ordinary C string would end there.
    struct Row {
        const char* name;
        std::int32_t attributes;
        // In the text row "$Revision: 1.4 $" shrinks to "$Revision$" and the Comment keyword
        // disappears, its text joining the comment after "; " with its trailing space. In the
        // binary row the five characters " 1.4 " become five spaces, so the keyword stays 16 bytes
        // long.
        std::string workfile, sent, rewritten, comment;
    } rows[] = {
        {"text.c", expandKeywords, "/* $Revision: 1.4 $ $Comment: fixed typo $*/\r\nint x;\r\n",
         "/* $Revision$ */\r\nint x;\r\n", "/* $Revision: 1.5 $ */\r\nint x;\r\n", "Keywords.; fixed typo "},
        {"image.bin", expandKeywords | binaryFile, "\x00\x01$Revision: 1.4 $\xff\r\n"s,
         "\x00\x01$Revision:"s + std::string(5, ' ') + "$\xff\r\n", "\x00\x01$Revision: 1.5 $\xff\r\n"s,
         "Keywords."},
    };
    for (const Row& row : rows) {
        write(row.name, row.workfile);
        std::unique_ptr<ClientRequestCheckIn> sent;
        EXPECT_EQ(run([&] { return checkIn({row.name}, "Keywords."); },
                      [&] {
                          // The answer repeats the row's attributes; without the expansion bit in
                          // them the workfile would have no reason to be rewritten.
                          sent = serve<ClientRequestCheckIn>(
                              [&](const auto& request) { confirm(request, row.attributes); });
                      }),
                  SCC_OK);
        ASSERT_TRUE(sent);
        EXPECT_EQ(text(sent->workfileContent.get()), row.sent) << row.name;
        if (row.attributes & binaryFile) {
            EXPECT_EQ(sent->workfileContent.get().size(), row.workfile.size());
        }
        EXPECT_EQ(sent->commandArgs.checkInComment.get(), row.comment) << row.name;
        EXPECT_EQ(contentOf(row.name), row.rewritten) << row.name;
        // take() gives stored content out once, so nullopt here means that the answer has already
        // used it up.
        EXPECT_EQ(app().getCheckInContents().take("Alpha", "", row.name), std::nullopt);  // the answer took it
    }
}

// A file that was not checked in is never reported as checked in.
TEST_F(ArchiveChanges, AFileThatWasNotCheckedInFailsTheCall) {
    // Asks for a label but names none, and no answer is queued for the dialog, so the question
    // counts as cancelled.
    CheckInOptions askForLabel;
    askForLabel.ApplyLabelFlag = true;
    const std::string refusal = "Checking in 'text.c' needs your lock on it.";
    // On disk in a covered folder but in no summary, unlike main.c, which has a summary and is
    // deliberately not written.
    write("loose.c", "not controlled");
    write("text.c", "$Revision: 1.4 $");
    write("other.c", "edited");
    struct Row {
        const char* what;
        std::vector<std::string> files;
        CheckInOptions* options;
        std::function<void()> serverSide;
        SCCRTN result;
        std::string logged;
    } rows[] = {
        {"a deleted workfile", {"main.c"}, nullptr, {}, SCC_E_NONSPECIFICERROR,
         caught("SccCheckin", "main.c", "File read error in SccCheckin for file: '" + path("main.c") + "'")},
        {"a covered file without a summary", {"loose.c"}, nullptr, {}, SCC_E_FILENOTCONTROLLED, ""},
        {"a label that needs the dialog", {"other.c"}, &askForLabel, {}, SCC_E_NONSPECIFICERROR,
         caught("SccCheckin", "other.c", "User cancelled checkin operation.")},
        {"a refused check-in", {"text.c"}, nullptr,
         [&] { EXPECT_EQ(refuse<ClientRequestCheckIn>(refusal)->commandArgs.shortWorkfileName.get(), "text.c"); },
         SCC_E_NONSPECIFICERROR, caught("SccCheckin", "text.c", refusal)},
        {"a check-in that gets no answer", {"other.c"}, nullptr,
         [&] {
             readExchange<ClientRequestCheckIn>(server);
             server.hangUp();
         },
         SCC_E_NONSPECIFICERROR, caught("SccCheckin", "other.c", "the connection to TestServer was lost")},
    };
    // The row that hangs up comes last, because the rows before it still need the connection.
    for (const Row& row : rows) {
        EXPECT_EQ(run([&] { return checkIn(row.files, "", 0, row.options); }, row.serverSide), row.result) << row.what;
        if (!row.logged.empty()) {
            // Exactly one line: a failure must be logged, and not twice.
            EXPECT_EQ(count(row.logged), 1) << row.what;
        }
    }
    // The refused content was taken back: no answer would ever take it.
    EXPECT_EQ(app().getCheckInContents().take("Alpha", "", "text.c"), std::nullopt);
    // After a refusal the keywords keep their old values, because the rewrite belongs to a
    // successful answer.
    EXPECT_EQ(contentOf("text.c"), "$Revision: 1.4 $");
    EXPECT_TRUE(dialogs->messagesShown().empty());
}

// The connection would refuse a request over the protocol's bound: the file
// fails with a message naming it and the limit, the other files go on, on
// the same connection.
TEST_F(ArchiveChanges, AFileOverTheWireBoundFailsAloneAndTheOthersAreSent) {
    // big.bin has an archive and is used for the check-in, huge.bin has none and is used for the
    // add.
    for (const char* big : {"big.bin", "huge.bin"}) {
        // The file is created empty and then extended to one byte over the limit, 268435457 bytes,
        // without writing the content from memory.
        write(big, "");
        std::filesystem::resize_file(native(big), static_cast<std::uintmax_t>(WireLimits::maxByteArrayLength) + 1);
    }
    write("main.c", "int x;\n");
    write("new.c", "int n;\n");
    const std::string limit = "Workfile too large for the wire (at most 268435456 bytes)";

    std::unique_ptr<ClientRequestCheckIn> checkedIn;
    // One exchange is served for two files, so a request for big.bin would be taken for the one
    // expected from main.c. The call still reports a failure although main.c went through.
    EXPECT_EQ(run([] { return checkIn({"big.bin", "main.c"}); },
                  [&] { checkedIn = serve<ClientRequestCheckIn>([&](const auto& request) { confirm(request); }); }),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(checkedIn->commandArgs.shortWorkfileName.get(), "main.c");
    std::unique_ptr<ClientRequestCreateArchive> added;
    EXPECT_EQ(run([] { return add({"huge.bin", "new.c"}); },
                  [&] { added = serve<ClientRequestCreateArchive>([&](const auto& request) { created(request); }); }),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(added->commandArgs.fullWorkfileName.get(), path("new.c"));

    EXPECT_EQ(dialogs->messagesShown(), (std::vector<std::string>{"'" + path("big.bin") + "': '" + limit + "'",
                                                                  "'" + path("huge.bin") + "': '" + limit + "'"}));
    EXPECT_EQ(count(caught("SccCheckin", "big.bin", limit)), 1);
    EXPECT_EQ(count(caught("SccAdd", "huge.bin", limit)), 1);
    // The receive thread is still running, so the oversized files did not cost the connection.
    EXPECT_EQ(count("Socket receive thread is exiting"), 0);
}

TEST_F(ArchiveChanges, AddCreatesArchivesForNewFilesOnly) {
    // Already controlled: -10 for a single file, nothing for several; nothing is sent.
    write("main.c", "int x;\n");
    // No server side is given for these two calls: a request sent by mistake would get no answer.
    EXPECT_EQ(run([] { return add({"main.c"}); }), SCC_E_FILEALREADYEXISTS);
    EXPECT_EQ(run([] { return add({"main.c", "other.c"}); }), SCC_OK);

    struct Row {
        const char* name;
        LPCSTR comment;
        // The archive description falls back to "Added from IDE." for a null and for an empty
        // comment alike.
        const char* description;
    } rows[] = {{"new.c", nullptr, "Added from IDE."}, {"New Two.c", "", ""}, {"three.c", "Parser.", "Parser."}};
    for (const Row& row : rows) {
        write(row.name, "$Revision: 1.4 $\n");  // sent as it is: a new archive contracts nothing
        std::unique_ptr<ClientRequestCreateArchive> sent;
        EXPECT_EQ(run([&] { return add({row.name}, row.comment); },
                      [&] {
                          sent = serve<ClientRequestCreateArchive>([&](const auto& request) { created(request); });
                      }),
                  SCC_OK);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->projectName.get(), "Alpha");
        EXPECT_EQ(sent->viewName.get(), "Trunk");
        EXPECT_EQ(sent->appendedPath.get(), "");
        EXPECT_EQ(text(sent->workfileContent.get()), "$Revision: 1.4 $\n");
        const CreateArchiveCommandArgs& args = sent->commandArgs;
        EXPECT_FALSE(args.lockFlag.get());
        EXPECT_EQ(args.userName.get(), "joe");
        EXPECT_EQ(args.fullWorkfileName.get(), path(row.name));
        EXPECT_EQ(args.archiveDescription.get(), row.description);
        EXPECT_EQ(args.workfileTimestamp.get(), modified(row.name));
        EXPECT_FALSE(args.attributesGiven.get());
        // The server's answer has put the new archive into the cached directory by the time the
        // call returns.
        EXPECT_TRUE(record(row.name));
    }

    const std::string refusal = "Invalid file name 'bad.c'.";
    write("bad.c", "x");
    // gone.c was not written, so the call fails on reading it, before anything is sent.
    EXPECT_EQ(run([] { return add({"gone.c"}); }), SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(count(caught("SccAdd", "gone.c", "File read error in SccAdd for file: '" + path("gone.c") + "'")), 1);
    EXPECT_EQ(run([] { return add({"bad.c"}); }, [&] { refuse<ClientRequestCreateArchive>(refusal); }),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(count(caught("SccAdd", "bad.c", refusal)), 1);
    // A refused file must not appear as controlled, or a later add would wrongly report that it
    // exists.
    EXPECT_FALSE(record("bad.c"));
}

TEST_F(ArchiveChanges, RemoveMarksControlledArchivesObsoleteAndLeavesTheWorkfile) {
    EXPECT_EQ(run([] { return remove("loose.c"); }), SCC_E_FILENOTCONTROLLED);

    // An error that arrives before the transaction's begin (about an
    // earlier request sent without one) refuses nothing of it.
    write("main.c", "kept");
    std::unique_ptr<ClientRequestSetObsolete> sent;
    EXPECT_EQ(run([] { return remove("main.c"); },
                  [&] {
                      // This exchange is played by hand instead of through serve(), because the
                      // unrelated error has to arrive between the request and the begin.
                      std::int32_t number = readExchange(server, &sent);
                      server.send(error("", "Something unrelated."));
                      server.send(transactionBegin(number));
                      server.send(transactionEnd(number));
                  }),
              SCC_OK);
    EXPECT_EQ(sent->projectName.get(), "Alpha");
    EXPECT_EQ(sent->viewName.get(), "Trunk");
    EXPECT_EQ(sent->appendedPath.get(), "");
    EXPECT_EQ(sent->shortWorkfileName.get(), "main.c");
    EXPECT_TRUE(sent->obsoleteFlag.get());
    // The request marks just the archive; the user's file stays on disk with its content.
    EXPECT_EQ(contentOf("main.c"), "kept");

    const std::string refusal = "No archive for 'other.c' in this directory.";
    EXPECT_EQ(run([] { return remove("other.c"); }, [&] { refuse<ClientRequestSetObsolete>(refusal); }),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(count(caught("SccRemove", "other.c", refusal)), 1);
}

// The archive follows the file within its folder, whether the IDE renamed
// the file on disk before or after the call; a move to another folder is
// refused with a message.
TEST_F(ArchiveChanges, RenameFollowsTheFileWithinItsFolder) {
    write("main.c", "x");
    // The old name is missing and the new one present, which is the state after the IDE has
    // renamed the file itself; the main.c row has the opposite state.
    write("Other Two.c", "x");  // other.c already renamed on disk
    write("text.c", "x");
    write("image.bin", "x");
    write("loose.c", "x");
    const std::string refusal = "An archive for 'taken.c' already exists.";
    struct Row {
        // The first row writes the target folder in another case, "c:\WORK\A", and it must still
        // count as the same folder. The new short name keeps the case it was given.
        std::string from, to;
        const char* oldShort;  // nullptr: nothing is sent
        const char* newShort;
        bool refused;
        // A rename where neither file exists succeeds without a request, while one for an
        // uncontrolled file and one into "sub" fail before anything is sent.
        SCCRTN result;
    } rows[] = {
        {path("main.c"), "c:\\WORK\\A\\Main2.c", "main.c", "Main2.c", false, SCC_OK},
        {path("other.c"), path("Other Two.c"), "other.c", "Other Two.c", false, SCC_OK},
        {path("empty.c"), path("empty2.c"), nullptr, nullptr, false, SCC_OK},  // neither file exists
        {path("loose.c"), path("loose2.c"), nullptr, nullptr, false, SCC_E_FILENOTCONTROLLED},
        {path("text.c"), path("sub\\text.c"), nullptr, nullptr, false, SCC_E_OPNOTSUPPORTED},
        {path("image.bin"), path("taken.c"), "image.bin", "taken.c", true, SCC_E_NONSPECIFICERROR},
    };
    for (const Row& row : rows) {
        std::unique_ptr<ClientRequestRename> sent;
        EXPECT_EQ(run([&] { return SccRename(nullptr, nullptr, row.from.c_str(), row.to.c_str()); },
                      [&] {
                          // For rows that send nothing the server side does nothing either, so the
                          // call must return without an answer.
                          if (row.oldShort)
                              sent = row.refused ? refuse<ClientRequestRename>(refusal) : serve<ClientRequestRename>();
                      }),
                  row.result)
            << row.from;
        // No request was received for these rows, so sent is null and must not be read.
        if (!row.oldShort) continue;
        EXPECT_EQ(sent->projectName.get(), "Alpha");
        EXPECT_EQ(sent->viewName.get(), "Trunk");
        EXPECT_EQ(sent->appendedPath.get(), "");
        EXPECT_EQ(sent->userName.get(), "joe");
        EXPECT_EQ(sent->oldShortWorkfileName.get(), row.oldShort);
        EXPECT_EQ(sent->newShortWorkfileName.get(), row.newShort);
    }
    // Of the failing rows, just the move to another folder shows a message; the refused rename is
    // logged instead.
    EXPECT_EQ(dialogs->messagesShown(),
              std::vector<std::string>{
                  "ZARN-Enterprise IDE integration does not support moving a file from one directory to another."});
    EXPECT_EQ(count(caught("SccRename", "image.bin", refusal)), 1);
}

// A label asked for once applies to the files that follow when the user
// says so; a cancelled label fails only its file.
TEST_F(ArchiveChanges, TheApplyLabelDialogNamesTheLabelForTheFilesThatFollow) {
    write("main.c", "int x;\n");
    write("other.c", "int y;\n");
    CheckInOptions options;
    options.ApplyLabelFlag = true;
    // A single answer for two files: it names the label and extends it to the rest, so a second
    // showing would find no answer.
    dialogs->applyLabel.add({"REL_2", true, true});
    std::vector<std::unique_ptr<ClientRequestCheckIn>> sent;
    EXPECT_EQ(run([&] { return checkIn({"main.c", "other.c"}, "", 0, &options); },
                  [&] {
                      // The files are sent one after the other, so the first exchange has to be
                      // completed before the second request is read.
                      for (int i = 0; i < 2; ++i)
                          sent.push_back(serve<ClientRequestCheckIn>([&](const auto& request) { confirm(request); }));
                  }),
              SCC_OK);
    EXPECT_EQ(dialogs->applyLabel.seen().size(), 1u);
    for (const auto& request : sent) {
        EXPECT_TRUE(request->commandArgs.applyLabelFlag.get());
        EXPECT_EQ(request->commandArgs.labelString.get(), "REL_2");
    }
    // The choice is read from the options copied back after the call, which is where the IDE's
    // next call would find it.
    EXPECT_TRUE(options.useForAllFiles);
    EXPECT_EQ(options.labelString, "REL_2");

    // Cancelled: the file fails, and the choice for all files is gone.
    options.useForAllFiles = false;
    // The label "REL_2" is still in the options, but without the choice for all files the dialog
    // is shown again. No answer is queued, so it is cancelled and no request is sent.
    EXPECT_EQ(run([&] { return checkIn({"main.c"}, "", 0, &options); }), SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(dialogs->applyLabel.seen().size(), 2u);
    EXPECT_FALSE(options.useForAllFiles);
}
