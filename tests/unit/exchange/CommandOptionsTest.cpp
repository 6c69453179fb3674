// SccGetCommandOptions and its processors: what each command answers and
// logs, which record the IDE is handed, and what the options dialogs leave
// in it. No login is needed: nothing here talks to the server.
#include "tests/unit/exchange/LoggedInFixture.h"

#include "provider/entry/CommandOptions.h"

#include <functional>
#include <stdexcept>

namespace {

using Specify = RevisionOrLabelAnswers::Specify;

class CommandOptions : public LoggingIn {
protected:
    // The log lines one call adds.
    std::vector<std::string> linesOf(const std::function<void()>& call) const {
        std::size_t before = logged().size();
        call();
        std::vector<std::string> lines = logged();
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }
    // The options dialogs shown so far.
    std::size_t shown() const {
        return dialogs->optionsGet.seen().size() + dialogs->optionsCheckOut.seen().size() +
               dialogs->optionsCheckIn.seen().size();
    }
};

// The get and check-out records, their dialog's script and their processor's name.
struct RevisionCommand {
    SCCCOMMAND command;
    const char* processor;
    RevisionOptions& (ProviderApp::*record)();
    DialogScript<OptionsGetDialog, RevisionOrLabelAnswers>* getScript;  // for get
    DialogScript<OptionsCheckOutDialog, RevisionOrLabelAnswers>* checkOutScript;  // for check-out

    void add(RevisionOrLabelAnswers answers) const {
        if (getScript) getScript->add(answers);
        else checkOutScript->add(answers);
    }
    // The boxes the last showing opened with: label, revision.
    std::pair<bool, bool> opened() const {
        if (getScript) return {getScript->seen().back().getSpecifyLabel(), getScript->seen().back().getSpecifyRevision()};
        return {checkOutScript->seen().back().getSpecifyLabel(), checkOutScript->seen().back().getSpecifyRevision()};
    }
};

}  // namespace

// Every command's line and answer: a null pointer argument only asks whether
// options exist; with a pointer, get, check-out and check-in open their
// dialog (cancelled here), the others have no options.
TEST_F(CommandOptions, EachCommandLogsItsLineAndAnswers) {
    struct Case {
        int command;
        const char* line;
        SCCRTN asking;      // null pointer argument
        SCCRTN withPointer;  // a pointer, any dialog cancelled
        bool opensDialog;
    } cases[] = {
        {0, "SccGetCommandOptions request for SCC_COMMAND_GET: 0", 1, 2, true},
        {1, "SccGetCommandOptions request for SCC_COMMAND_CHECKOUT: 1", 1, 2, true},
        {2, "SccGetCommandOptions request for SCC_COMMAND_CHECKIN: 2", 1, 2, true},
        {3, "SccGetCommandOptions request for SCC_COMMAND_UNCHECKOUT: 3", -14, -14, false},
        {4, "SccGetCommandOptions request for SCC_COMMAND_ADD: 4", -14, -14, false},
        {5, "SccGetCommandOptions request for SCC_COMMAND_REMOVE: 5", -14, -14, false},
        {6, "SccGetCommandOptions request for SCC_COMMAND_DIFF: 6", -14, -14, false},
        {7, "SccGetCommandOptions request for SCC_COMMAND_HISTORY: 7", -14, -14, false},
        {8, "SccGetCommandOptions request for SCC_COMMAND_RENAME: 8", -14, -14, false},
        {9, "SccGetCommandOptions request for SCC_COMMAND_PROPERTIES: 9", -14, -14, false},
        {10, "SccGetCommandOptions request for SCC_COMMAND_OPTIONS: 10", -14, -14, false},
        {11, "SccGetCommandOptions request for: 11", -14, -14, false},
        {-1, "SccGetCommandOptions request for: -1", -14, -14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto command = static_cast<SCCCOMMAND>(c.command);
        SCCRTN result = 0;
        std::size_t before = shown();
        auto lines = linesOf([&] { result = SccGetCommandOptions(nullptr, nullptr, command, nullptr); });
        EXPECT_EQ(result, c.asking);
        EXPECT_EQ(lines, (std::vector<std::string>{"SccGetCommandOptions", c.line}));
        EXPECT_EQ(shown(), before) << "asking shows nothing";

        void* options = nullptr;
        lines = linesOf([&] { result = SccGetCommandOptions(nullptr, nullptr, command, &options); });
        EXPECT_EQ(result, c.withPointer);
        EXPECT_EQ(shown() > before, c.opensDialog);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "SccGetCommandOptions");
        EXPECT_EQ(lines[1], c.line);
        EXPECT_EQ(options, nullptr);
    }
}

// A failure inside the call is logged with its own full stop and gives -15.
TEST_F(CommandOptions, AFailureGivesNonSpecificError) {
    struct FailingFrontEnd : ScriptedDialogFrontEnd {
        void runOptionsGetDialog(OptionsGetDialog&) override { throw std::runtime_error("no dialog"); }
    };
    DialogFrontEnd::install(std::make_unique<FailingFrontEnd>());
    void* options = nullptr;
    auto lines = linesOf([&] { EXPECT_EQ(SccGetCommandOptions(nullptr, nullptr, SCC_COMMAND_GET, &options), -15); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Caught unknown exception in SccGetCommandOptions.");
    EXPECT_EQ(options, nullptr);
}

// OK hands the IDE the provider's record, with the box ticked; a record
// handed back opens the dialog as it was left, a new hand-out with every
// flag clear; the label and revision boxes exclude each other.
TEST_F(CommandOptions, OkHandsOutTheRecordWithTheBoxesAsTicked) {
    const RevisionCommand commands[] = {
        {SCC_COMMAND_GET, "processCommandOptionsForGet", &ProviderApp::getGetOptions, &dialogs->optionsGet, nullptr},
        {SCC_COMMAND_CHECKOUT, "processCommandOptionsForCheckOut", &ProviderApp::getCheckOutOptions, nullptr,
         &dialogs->optionsCheckOut},
    };
    for (const RevisionCommand& c : commands) {
        SCOPED_TRACE(c.processor);
        RevisionOptions& record = (app().*c.record)();
        record.ByRevisionFlag = true;  // cleared by a new hand-out
        void* options = nullptr;
        c.add({Specify::label, true});
        auto lines = linesOf([&] { EXPECT_EQ(SccGetCommandOptions(nullptr, nullptr, c.command, &options), SCC_OK); });
        EXPECT_EQ(lines.back(), std::string(c.processor) + ": Command options do not exist.");
        EXPECT_EQ(c.opened(), std::make_pair(false, false));
        EXPECT_EQ(options, &record);
        EXPECT_TRUE(record.ByLabelFlag);
        EXPECT_FALSE(record.ByRevisionFlag);

        // Handed back: the dialog opens on the label box; ticking the
        // revision box unticks it.
        c.add({Specify::revision, true});
        lines = linesOf([&] { EXPECT_EQ(SccGetCommandOptions(nullptr, nullptr, c.command, &options), SCC_OK); });
        EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
                  (std::vector<std::string>{"Command options already exist.",
                                            std::string(c.processor) + ": ByLabelFlag is true",
                                            std::string(c.processor) + ": ByRevisionFlag is false"}));
        EXPECT_EQ(c.opened(), std::make_pair(true, false));
        EXPECT_EQ(options, &record);
        EXPECT_FALSE(record.ByLabelFlag);
        EXPECT_TRUE(record.ByRevisionFlag);

        c.add({std::nullopt, true});
        lines = linesOf([&] { EXPECT_EQ(SccGetCommandOptions(nullptr, nullptr, c.command, &options), SCC_OK); });
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{std::string(c.processor) + ": ByLabelFlag is false",
                                            std::string(c.processor) + ": ByRevisionFlag is true"}));
        EXPECT_EQ(c.opened(), std::make_pair(false, true));
    }
}

// A label chosen "for all files" stays with a record handed back while its
// label box stays ticked; OK without the label box, or a new hand-out, clears
// it; Cancel takes the pointer back and leaves the record as it was. The
// texts always stay.
TEST_F(CommandOptions, UseForAllFilesLastsOnlyWhileTheLabelBoxIsTicked) {
    struct Case {
        const char* what;
        bool handedBack;
        std::optional<Specify> specify;
        bool pressOk;
        SCCRTN result;
        bool useForAllFiles;
        bool byLabel, byRevision;
    } cases[] = {
        {"handed back, label kept", true, std::nullopt, true, SCC_OK, true, true, false},
        {"handed back, revision ticked", true, Specify::revision, true, SCC_OK, false, false, true},
        {"handed back, neither ticked", true, Specify::neither, true, SCC_OK, false, false, false},
        {"handed back, cancelled", true, Specify::revision, false, SCC_I_OPERATIONCANCELED, true, true, false},
        {"handed out anew", false, Specify::label, true, SCC_OK, false, true, false},
        {"handed out anew, cancelled", false, std::nullopt, false, SCC_I_OPERATIONCANCELED, false, false, false},
    };
    const RevisionCommand commands[] = {
        {SCC_COMMAND_GET, "get", &ProviderApp::getGetOptions, &dialogs->optionsGet, nullptr},
        {SCC_COMMAND_CHECKOUT, "check-out", &ProviderApp::getCheckOutOptions, nullptr, &dialogs->optionsCheckOut},
    };
    for (const RevisionCommand& command : commands) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command.processor) + ": " + c.what);
            RevisionOptions& record = (app().*command.record)();
            record.ByLabelFlag = true;
            record.ByRevisionFlag = false;
            record.useForAllFiles = true;
            record.labelString = "REL_1";
            record.revisionString = "1.1";
            void* options = c.handedBack ? &record : nullptr;
            command.add({c.specify, c.pressOk});
            EXPECT_EQ(SccGetCommandOptions(nullptr, nullptr, command.command, &options), c.result);
            EXPECT_EQ(options, c.pressOk ? &record : nullptr);
            EXPECT_EQ(record.useForAllFiles, c.useForAllFiles);
            EXPECT_EQ(record.ByLabelFlag, c.byLabel);
            EXPECT_EQ(record.ByRevisionFlag, c.byRevision);
            EXPECT_EQ(record.labelString, "REL_1");
            EXPECT_EQ(record.revisionString, "1.1");
        }
    }
}

// The check-in record: the apply-label box shown and read back, its label
// for all files kept only while the box stays ticked, Cancel taking the
// pointer back.
TEST_F(CommandOptions, CheckInOptionsFollowTheApplyLabelBox) {
    struct Case {
        const char* what;
        bool handedBack;
        std::optional<bool> tick;
        bool pressOk;
        SCCRTN result;
        const char* line;  // the processor's last line
        bool opened, applyLabel, useForAllFiles;
    } cases[] = {
        {"handed back, kept", true, std::nullopt, true, SCC_OK, "processCommandOptionsForCheckIn: ApplyLabelFlag is true",
         true, true, true},
        {"handed back, unticked", true, false, true, SCC_OK, "processCommandOptionsForCheckIn: ApplyLabelFlag is true",
         true, false, false},
        {"handed back, cancelled", true, false, false, SCC_I_OPERATIONCANCELED,
         "processCommandOptionsForCheckIn: ApplyLabelFlag is true", true, true, true},
        {"handed out anew", false, true, true, SCC_OK, "processCommandOptionsForCheckIn: Command options do not exist.",
         false, true, false},
    };
    CheckInOptions& record = app().getCheckInOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record.ApplyLabelFlag = true;
        record.useForAllFiles = true;
        record.labelString = "REL_1";
        void* options = c.handedBack ? &record : nullptr;
        dialogs->optionsCheckIn.add({c.tick, c.pressOk});
        SCCRTN result = 0;
        auto lines = linesOf([&] { result = SccGetCommandOptions(nullptr, nullptr, SCC_COMMAND_CHECKIN, &options); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(lines.back(), c.line);
        if (c.handedBack) {
            EXPECT_EQ(lines[lines.size() - 2], "Command options already exist.");
        }
        EXPECT_EQ(dialogs->optionsCheckIn.seen().back().getApplyLabel(), c.opened);
        EXPECT_EQ(options, c.pressOk ? &record : nullptr);
        EXPECT_EQ(record.ApplyLabelFlag, c.applyLabel);
        EXPECT_EQ(record.useForAllFiles, c.useForAllFiles);
        EXPECT_EQ(record.labelString, "REL_1");
    }
}

// A pointer the provider did not hand out, or a record of the other kind
// (check-in for get or check-out, and the reverse), counts as none: it is
// never read, and the command's own record is handed out cleared.
TEST_F(CommandOptions, APointerNotHandedOutCountsAsNone) {
    struct Case {
        SCCCOMMAND command;
        void* foreign;
        void* expected;
        const char* line;
    };
    int stranger = 0;
    RevisionOptions& get = app().getGetOptions();
    CheckInOptions& checkIn = app().getCheckInOptions();
    get.useForAllFiles = true;
    checkIn.useForAllFiles = true;
    const Case cases[] = {
        {SCC_COMMAND_GET, &stranger, &get, "processCommandOptionsForGet: Command options do not exist."},
        {SCC_COMMAND_CHECKIN, &get, &checkIn, "processCommandOptionsForCheckIn: Command options do not exist."},
        {SCC_COMMAND_CHECKOUT, &checkIn, &app().getCheckOutOptions(),
         "processCommandOptionsForCheckOut: Command options do not exist."},
    };
    dialogs->optionsGet.add({std::nullopt, true});
    dialogs->optionsCheckIn.add({std::nullopt, true});
    dialogs->optionsCheckOut.add({std::nullopt, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        void* options = c.foreign;
        auto lines = linesOf([&] { EXPECT_EQ(SccGetCommandOptions(nullptr, nullptr, c.command, &options), SCC_OK); });
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(options, c.expected);
    }
    EXPECT_FALSE(get.useForAllFiles);
    EXPECT_FALSE(checkIn.useForAllFiles);
}
