// Get, check-out and undo of a check-out against a scripted server: what is
// asked, what is exchanged, and what the IDE is told.
#include "tests/unit/exchange/DailyWorkFixture.h"

namespace {

constexpr std::int32_t protectWorkfile = 1 << ArchiveAttributes::PROTECTWORKFILE;

}  // namespace

// The first file has no archive in its covered folder: the others are still
// fetched, and the call says -11.
TEST_F(DailyWork, AGetFetchesWhatIsControlledAndReportsWhatIsNot) {
    SCCRTN result = run(names({"c.c", "a.c", "b.c"}),
                        [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, nullptr); },
                        [&] {
                            answerListing();
                            answerGet();
                            answerGet();
                        });
    EXPECT_EQ(result, SCC_E_FILENOTCONTROLLED);
    EXPECT_EQ(contentOf("a.c"), "one");
    EXPECT_EQ(contentOf("b.c"), "one");
    EXPECT_TRUE(dialogs->overwrite.seen().empty());  // nothing was there to overwrite
}

// "Don't ask again" holds for the rest of one call, and the next call asks.
TEST_F(DailyWork, TheOverwriteAnswerHoldsForOneCall) {
    write("a.c", "mine");
    write("b.c", "mine");
    dialogs->overwrite.add({false, true, false});  // No Overwrite, don't ask again
    SCCRTN result = run(names({"a.c", "b.c"}),
                        [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, nullptr); },
                        [&] { answerListing(); });
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(dialogs->overwrite.seen().size(), 1u);
    EXPECT_EQ(contentOf("a.c") + contentOf("b.c"), "minemine");

    dialogs->overwrite.add({false, false, true});  // Overwrite
    result = run(names({"a.c"}), [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, nullptr); },
                 [&] { answerGet(); });
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(dialogs->overwrite.seen().size(), 2u);
    EXPECT_EQ(contentOf("a.c"), "one");
}

// A get the server refused, or whose workfile could not be written, is a
// failure and no fetched revision.
TEST_F(DailyWork, AGetThatDidNotHappenIsNoSuccess) {
    SCCRTN result = run(names({"a.c"}),
                        [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, nullptr); },
                        [&] {
                            answerListing();
                            server.send(transactionEnd(readExchange<ClientRequestGetRevision>(server)));
                        });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(app().lookupDirectoryManager("Alpha", "Trunk", "").lookupArchiveInfo("a.c")->getFetchedRevision(), "");
}

// Unchanged workfile: no question, one lock, and the lock read from its own
// answer. A modified one: the question, answered No, keeps the edits and
// still locks the default revision.
TEST_F(DailyWork, CheckOutAsksOnlyAboutAModifiedWorkfile) {
    write("a.c", "one");
    write("b.c", "edited");
    auto answerLock = [this](bool granted) {
        std::unique_ptr<ClientRequestLock> request;
        std::int32_t number = readExchange(server, &request);
        EXPECT_EQ(request->commandArgs.revisionString.get(), "Default Revision");
        EXPECT_EQ(request->commandArgs.checkOutComment.get(), "why");
        ServerResponseLock answer;
        answer.workfileName = request->commandArgs.workfileName;
        answer.summary = archive(request->commandArgs.shortWorkfileName.get(),
                                 granted ? std::map<std::string, std::string>{{"joe", "1.2"}}
                                         : std::map<std::string, std::string>{{"joel", "1.2"}});
        server.send(answer);
        server.send(transactionEnd(number));
    };
    dialogs->addQuestionAnswer(MessageButton::no);
    SCCRTN result = run(names({"a.c", "b.c"}),
                        [&](LONG n, LPCSTR* files) { return SccCheckout(context, nullptr, n, files, "why", 0, nullptr); },
                        [&] {
                            answerListing();
                            answerLock(true);
                            answerLock(true);
                        });
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(dialogs->questionsAsked(),
              std::vector<std::string>{"Get the latest default revision of b.c before making your edits?"});
    EXPECT_EQ(contentOf("b.c"), "edited");
    EXPECT_EQ(count("C:\\work\\a\\a.c locked."), 1);
    EXPECT_EQ(count("SccCheckout, nFiles: 2"), 1);

    // A lock the server gave to joel is no lock of joe's.
    result = run(names({"a.c"}),
                 [&](LONG n, LPCSTR* files) { return SccCheckout(context, nullptr, n, files, "why", 0, nullptr); },
                 [&] { answerLock(false); });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(count("C:\\work\\a\\a.c not locked."), 1);
}

// Undoing a check-out and keeping the edits leaves them editable, though
// the archive protects its workfiles: a read-only file would count as safe
// to overwrite at the next get.
TEST_F(DailyWork, AnUndoneCheckOutKeepsItsEditsWritable) {
    write("a.c", "edited");
    dialogs->addQuestionAnswer(MessageButton::no);
    SCCRTN result = run(names({"a.c"}),
                        [&](LONG n, LPCSTR* files) { return SccUncheckout(context, nullptr, n, files, 0, nullptr); },
                        [&] {
                            answerListing({{"joe", "1.2"}});
                            std::unique_ptr<ClientRequestUnlock> request;
                            std::int32_t number = readExchange(server, &request);
                            ServerResponseUnlock answer;
                            answer.workfileName = request->commandArgs.workfileName;
                            answer.projectName = request->projectName;
                            answer.viewName = request->viewName;
                            answer.appendedPath = request->appendedPath;
                            answer.shortWorkfileName = "a.c";
                            answer.summary = archive("a.c", {}, protectWorkfile);
                            server.send(answer);
                            server.send(transactionEnd(number));
                        });
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(dialogs->questionsAsked(), std::vector<std::string>{"Restore the default revision of a.c?"});
    EXPECT_EQ(contentOf("a.c"), "edited");
    EXPECT_EQ(platform::files::isReadOnly(name("a.c")), false);
    EXPECT_EQ(count("C:\\work\\a\\a.c unlocked."), 1);
}

// "Use this selection for all files." answers a label; a revision is asked
// for every time, even after a label for all files.
TEST_F(DailyWork, ALabelForAllFilesNeverStandsInForARevision) {
    RevisionOptions& options = app().getGetOptions();
    options.ByLabelFlag = true;
    options.labelString = "REL_1";
    options.useForAllFiles = true;
    std::unique_ptr<ClientRequestGetRevision> asked;
    auto get = [&](const std::function<void()>& before) {
        return run(names({"a.c"}), [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, &options); },
                   [&] {
                       if (before) before();
                       std::int32_t number = readExchange(server, &asked);
                       server.send(transactionEnd(number));
                   });
    };
    get([&] { answerListing(); });
    EXPECT_TRUE(asked->commandArgs.byLabelFlag.get());
    EXPECT_EQ(asked->commandArgs.labelString.get(), "REL_1");
    EXPECT_TRUE(dialogs->byLabel.seen().empty());

    options.ByLabelFlag = false;
    options.ByRevisionFlag = true;
    dialogs->byRevision.add({"1.1", true});
    get([&] { answerLogfileInfo(server); });
    EXPECT_EQ(dialogs->byRevision.seen().size(), 1u);
    EXPECT_FALSE(asked->commandArgs.byLabelFlag.get());
    EXPECT_EQ(asked->commandArgs.revisionString.get(), "1.1");
    EXPECT_FALSE(options.useForAllFiles);
}

// What the get and check-out options cannot name fails the file with a
// text, never a crash and never a success.
TEST_F(DailyWork, ChoicesThatCannotBeMadeFailTheFile) {
    RevisionOptions& options = app().getCheckOutOptions();
    options.ByRevisionFlag = true;
    SCCRTN result = run(names({"a.c"}),
                        [&](LONG n, LPCSTR* files) { return SccCheckout(context, nullptr, n, files, "", 0, &options); },
                        [&] {
                            answerListing();
                            answerLogfileInfo(server, false);  // no revisions to offer
                        });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    ASSERT_EQ(dialogs->messagesShown().size(), 1u);
    EXPECT_EQ(dialogs->messagesShown()[0].rfind("'" + name("a.c") + "': '", 0), 0u) << dialogs->messagesShown()[0];
    EXPECT_TRUE(dialogs->byRevision.seen().empty());

    // A record with neither flag locks the default revision, asking nothing.
    options.ByRevisionFlag = false;
    write("a.c", "one");  // unchanged: nothing to fetch first
    std::unique_ptr<ClientRequestLock> lock;
    result = run(names({"a.c"}),
                 [&](LONG n, LPCSTR* files) { return SccCheckout(context, nullptr, n, files, "", 0, &options); },
                 [&] {
                     std::int32_t number = readExchange(server, &lock);
                     server.send(transactionEnd(number));
                 });
    EXPECT_EQ(lock->commandArgs.revisionString.get(), "Default Revision");
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);  // the server granted nothing
    EXPECT_EQ(count("C:\\work\\a\\a.c not locked."), 1);
}

// A check-out whose "Get the latest" fetch failed locks nothing: a lock over
// old content would let the next check-in undo the revisions between.
TEST_F(DailyWork, ACheckOutWhoseRefreshFailedLocksNothing) {
    write("a.c", "edited");
    dialogs->addQuestionAnswer(MessageButton::yes);
    dialogs->overwrite.add({false, false, true});
    SCCRTN result = run(names({"a.c", "c.c"}),
                        [&](LONG n, LPCSTR* files) { return SccCheckout(context, nullptr, n, files, "", 0, nullptr); },
                        [&] {
                            answerListing();
                            server.send(transactionEnd(readExchange<ClientRequestGetRevision>(server)));  // refused
                        });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);  // a.c failed first; c.c has no archive
    EXPECT_EQ(dialogs->messagesShown(),
              std::vector<std::string>{"'" + name("a.c") +
                                       "': 'The revision to edit could not be written to the workfile.'"});
    EXPECT_FALSE(server.connectionPending(0));
    EXPECT_EQ(contentOf("a.c"), "edited");
}

// An unlock the server did not grant fails the call and restores nothing.
TEST_F(DailyWork, AnUnlockThatDidNotHappenRestoresNothing) {
    write("a.c", "edited");
    SCCRTN result = run(names({"a.c"}),
                        [&](LONG n, LPCSTR* files) { return SccUncheckout(context, nullptr, n, files, 0, nullptr); },
                        [&] {
                            answerListing({{"joe", "1.2"}});
                            server.send(transactionEnd(readExchange<ClientRequestUnlock>(server)));
                        });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(count("C:\\work\\a\\a.c not unlocked."), 1);
    EXPECT_TRUE(dialogs->questionsAsked().empty());
    EXPECT_EQ(contentOf("a.c"), "edited");
}

// The IDE's round: the get options with the label box ticked, then a get of
// two files with the record it was handed. The label chosen for the first
// with "Use this selection for all files." fetches the second unasked, and
// still answers after the options are asked again and confirmed.
TEST_F(DailyWork, ALabelForAllFilesChosenThroughTheGetOptions) {
    void* options = nullptr;
    dialogs->optionsGet.add({RevisionOrLabelAnswers::Specify::label, true});
    ASSERT_EQ(SccGetCommandOptions(context, nullptr, SCC_COMMAND_GET, &options), SCC_OK);
    ASSERT_NE(options, nullptr);

    dialogs->byLabel.add({"REL_1", true, true});
    std::unique_ptr<ClientRequestGetRevision> first, second;
    SCCRTN result = run(names({"a.c", "b.c"}),
                        [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, options); },
                        [&] {
                            answerListing();
                            answerLogfileInfo(server, true, {"REL_1"});
                            answerGet(0, &first);
                            answerGet(0, &second);
                        });
    EXPECT_EQ(result, SCC_OK);
    ASSERT_EQ(dialogs->byLabel.seen().size(), 1u);
    EXPECT_TRUE(dialogs->byLabel.seen()[0].isUseForAllFilesShown());
    EXPECT_EQ(dialogs->byLabel.seen()[0].getLabels(), std::vector<std::string>{"REL_1"});
    for (const auto* asked : {&first, &second}) {
        ASSERT_TRUE(*asked);
        EXPECT_TRUE((*asked)->commandArgs.byLabelFlag.get());
        EXPECT_EQ((*asked)->commandArgs.labelString.get(), "REL_1");
    }
    EXPECT_EQ(first->commandArgs.shortWorkfileName.get(), "a.c");
    EXPECT_EQ(second->commandArgs.shortWorkfileName.get(), "b.c");
    EXPECT_EQ(contentOf("a.c") + contentOf("b.c"), "oneone");

    // The next operation: the IDE hands the record back, OK keeps the label box.
    std::filesystem::remove(native("a.c"));
    dialogs->optionsGet.add({std::nullopt, true});
    ASSERT_EQ(SccGetCommandOptions(context, nullptr, SCC_COMMAND_GET, &options), SCC_OK);
    result = run(names({"a.c"}), [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, options); },
                 [&] { answerGet(0, &first); });
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(dialogs->byLabel.seen().size(), 1u);
    EXPECT_EQ(first->commandArgs.labelString.get(), "REL_1");
}

// A label for all files with No Overwrite and "Don't ask again": every file
// is locked at the label's revision, each one's label list fetched for it.
TEST_F(DailyWork, ALabelForAllFilesLocksEveryFileWithoutOverwriting) {
    write("a.c", "mine");
    write("b.c", "mine");
    RevisionOptions& options = app().getCheckOutOptions();
    options.ByLabelFlag = true;
    dialogs->byLabel.add({"REL_1", true, true});
    dialogs->overwrite.add({false, true, false});  // No Overwrite, don't ask again
    SCCRTN result = run(names({"a.c", "b.c"}),
                        [&](LONG n, LPCSTR* files) { return SccCheckout(context, nullptr, n, files, "", 0, &options); },
                        [&] {
                            // Each file's revision decided first, then both locks.
                            answerListing();
                            answerLogfileInfo(server, true, {"REL_1"});
                            answerLogfileInfo(server, true, {"REL_1"});
                            lockAnswered("1.2");
                            lockAnswered("1.2");
                        });
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(count("C:\\work\\a\\b.c locked."), 1);
    EXPECT_EQ(contentOf("a.c") + contentOf("b.c"), "minemine");
}

// A rename told while the archive's information was fetched takes the
// record away: the file fails with the text, and nothing is locked.
TEST_F(DailyWork, ACheckOutWhoseArchiveWasRenamedMeanwhileLocksNothing) {
    write("a.c", "mine");
    RevisionOptions& options = app().getCheckOutOptions();
    options.ByLabelFlag = true;
    dialogs->byLabel.add({"REL_1", false, true});
    dialogs->overwrite.add({false, false, false});  // No Overwrite
    SCCRTN result = run(names({"a.c"}),
                        [&](LONG n, LPCSTR* files) { return SccCheckout(context, nullptr, n, files, "", 0, &options); },
                        [&] {
                            answerListing();
                            std::unique_ptr<ClientRequestGetLogfileInfo> request;
                            std::int32_t number = readExchange(server, &request);
                            server.send(logfileInfoAnswer(*request, {"REL_1"}));
                            ServerNotificationRename rename;
                            rename.oldShortWorkfileName = "a.c";
                            rename.projectName = request->projectName;
                            rename.viewName = request->viewName;
                            rename.appendedPath = request->appendedPath;
                            rename.summary = archive("z.c", {});
                            server.send(rename);
                            server.send(transactionEnd(number));
                        });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(dialogs->messagesShown(),
              std::vector<std::string>{"'" + name("a.c") +
                                       "': 'Not able to determine which revision to lock.  Abandoning checkout for a.c'"});
    expectNothingSent();  // no lock
}

// A get of a file joe holds locked keeps it writable, though the archive
// protects its workfiles: he is editing it.
TEST_F(DailyWork, AGetOfALockedFileKeepsItWritable) {
    SCCRTN result = run(names({"a.c"}),
                        [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, nullptr); },
                        [&] {
                            answerListing({{"joe", "1.2"}});
                            answerGet(protectWorkfile, nullptr, {{"joe", "1.2"}});
                        });
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(contentOf("a.c"), "one");
    EXPECT_EQ(platform::files::isReadOnly(name("a.c")), false);
}

// An unlock the server refused (the lock is ann's) is no unlock: the log
// says so with the server's reason, nothing is restored, the file fails.
TEST_F(DailyWork, ARefusedUnlockRestoresNothing) {
    write("a.c", "edited");
    const std::string refusal = "'a.c' is locked by ann.";
    SCCRTN result = run(names({"a.c"}),
                        [&](LONG n, LPCSTR* files) { return SccUncheckout(context, nullptr, n, files, 0, nullptr); },
                        [&] {
                            answerListing({{"ann", "1.2"}});
                            std::unique_ptr<ClientRequestUnlock> request;
                            std::int32_t number = readExchange(server, &request);
                            server.send(transactionBegin(number));
                            ServerResponseError error;
                            error.errorMessage = refusal;
                            error.projectName = request->projectName;
                            error.viewName = request->viewName;
                            error.appendedPath = request->appendedPath;
                            server.send(error);
                            server.send(transactionEnd(number));
                        });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(count("C:\\work\\a\\a.c not unlocked."), 1);
    EXPECT_EQ(count("C:\\work\\a\\a.c unlocked."), 0);
    EXPECT_EQ(count("\tcaught CString exception for: 'C:\\work\\a\\a.c': '" + refusal + "'"), 1);
    EXPECT_TRUE(dialogs->questionsAsked().empty());
    EXPECT_EQ(contentOf("a.c"), "edited");
}

// A file no project location covers: nothing is done for it, the call
// says so (no project open for an add), and the log names the file.
TEST_F(DailyWork, AFileOutsideEveryProjectLocationIsNoSuccess) {
    const std::string outside = "D:\\elsewhere\\x.c";
    LPCSTR files[] = {outside.c_str()};
    std::vector<LONG> addOptions{0};
    struct Case {
        const char* entryPoint;
        std::function<SCCRTN()> call;
        SCCRTN result;
    } cases[] = {
        {"SccGet", [&] { return SccGet(context, nullptr, 1, files, 0, nullptr); }, SCC_E_FILENOTCONTROLLED},
        {"SccCheckout", [&] { return SccCheckout(context, nullptr, 1, files, "", 0, nullptr); },
         SCC_E_FILENOTCONTROLLED},
        {"SccUncheckout", [&] { return SccUncheckout(context, nullptr, 1, files, 0, nullptr); },
         SCC_E_FILENOTCONTROLLED},
        {"SccCheckin", [&] { return SccCheckin(context, nullptr, 1, files, "", 0, nullptr); },
         SCC_E_FILENOTCONTROLLED},
        {"SccRemove", [&] { return SccRemove(context, nullptr, 1, files, "", 0, nullptr); }, SCC_E_FILENOTCONTROLLED},
        {"SccAdd", [&] { return SccAdd(context, nullptr, 1, files, "", addOptions.data(), nullptr); },
         SCC_E_PROJNOTOPEN},
        {"SccRename", [&] { return SccRename(context, nullptr, outside.c_str(), "D:\\elsewhere\\y.c"); },
         SCC_E_FILENOTCONTROLLED},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.result) << c.entryPoint;
    EXPECT_EQ(count("\tno directory manager found for: '" + outside + "'"), 6);
    expectNothingSent(true);
}
