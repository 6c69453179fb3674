// The terminal front end, run in child processes: one without a controlling
// terminal, one on a pseudo-terminal that this test types into.
#include "provider/dialogs/ApplyLabelDialog.h"
#include "provider/dialogs/AttributesDialog.h"
#include "provider/dialogs/ByLabelDialog.h"
#include "provider/dialogs/ByRevisionDialog.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/OptionsCheckInDialog.h"
#include "provider/dialogs/OptionsCheckOutDialog.h"
#include "provider/dialogs/OptionsGetDialog.h"
#include "provider/dialogs/OverWriteWorkfileDialog.h"
#include "provider/dialogs/ProjectChooserDialog.h"
#include "provider/dialogs/RevisionHistoryDialog.h"
#include "tests/unit/dialogs/Archives.h"
#include "tests/Patience.h"
#include "tests/unit/dialogs/Installation.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the child saw after the dialog closed, as one text.
std::string outcome(LoginDialog& dialog, DialogResult result) {
    // The names are reported after a cancel too, so a test can see which defaults or answers the
    // dialog held when it gave up.
    if (result == DialogResult::cancel) return "cancel " + dialog.getServerName() + " " + dialog.getUserName();
    // The dialog offers a digest, not the password, so the comparison is with the digest of the
    // one password the tests use.
    return "ok " + dialog.getServerName() + " " + dialog.getUserName() +
           (dialog.getPasswordDigest() == abcDigest ? " abc" : " other password");
}

std::string showLogin(Installation& installation) {
    LoginDialog dialog(installation.definitions());
    DialogResult result = dialog.doModal();
    return outcome(dialog, result);
}

// Reads until end of file, which a pipe reaches only when every copy of its write end is closed.
// That is why both callers close their own copy before they call this.
std::string readAll(int fd) {
    std::string text;
    char block[256];
    for (ssize_t count; (count = ::read(fd, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(count));
    return text;
}

// Runs `body` in a child that has left its session, so it has no
// controlling terminal; returns what the body returned, or what it wrote
// to its standard output.
std::string withoutTerminal(const std::function<std::string()>& body, bool standardOutput = false) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    // Text still buffered at the fork would exist in both processes, and the child's own flush
    // would write it again, possibly into the pipe that the test reads.
    std::fflush(stdout);
    pid_t child = ::fork();
    // The child must not return from this branch: it would carry on with the remaining tests as a
    // second test process. _exit also skips the destructors of objects inherited from the parent.
    if (child == 0) {
        ::close(pipe[0]);
        ::setsid();
        // In this mode the pipe receives what the body prints, and the text it returns is dropped.
        if (standardOutput) ::dup2(pipe[1], STDOUT_FILENO);
        std::string text = body();
        if (!standardOutput) ::write(pipe[1], text.data(), text.size());
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(pipe[1]);
    // Reading comes before waitpid: a child with more text than the pipe holds would otherwise
    // wait for a reader while the parent waits for the child.
    std::string text = readAll(pipe[0]);
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// Adds what a pseudo-terminal shows within ten seconds (scaled); false when
// it shows nothing more.
bool readMore(int terminal, std::string& transcript) {
    pollfd ready{terminal, POLLIN, 0};
    char block[256];
    ssize_t count = 0;
    // Three endings count as "nothing more": the time-out, end of file, and the read error that
    // Linux reports once the child's side of the pseudo-terminal is closed.
    if (::poll(&ready, 1, scaled(10000)) <= 0 || (count = ::read(terminal, block, sizeof block)) <= 0) return false;
    transcript.append(block, static_cast<std::size_t>(count));
    return true;
}

// The search covers the whole transcript before the first read and after each one. So a text is
// found when it came along with an earlier block, and also when it arrives split over two reads.
bool waitFor(int terminal, const std::string& expected, std::string& transcript) {
    while (transcript.find(expected) == std::string::npos)
        if (!readMore(terminal, transcript)) return false;
    return true;
}

// A child on a pseudo-terminal runs `body`; each exchange waits for a text
// on the terminal (anywhere in what it showed so far), then types a line.
// Returns what the body returned; the transcript holds all the terminal
// showed.
struct Exchange {
    // Written with "\r\n" where the program prints "\n", because the terminal adds the carriage
    // return on output.
    std::string awaited;
    // Needs its final "\n", since the terminal hands over input by whole lines.
    std::string typed;
};

std::string onTerminal(const std::function<std::string()>& body, const std::vector<Exchange>& exchanges,
                       std::string& transcript) {
    // The body's result travels through a pipe of its own, so it cannot mix with what the dialog
    // shows on the terminal.
    int result[2];
    if (::pipe(result) != 0) return "no pipe";
    int terminal = -1;
    // The child gets a new session with the pseudo-terminal as its controlling terminal and as its
    // standard streams; the parent types and reads through `terminal`.
    pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return "no pseudo-terminal";
    if (child == 0) {
        std::string text = body();
        ::write(result[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(result[1]);
    for (const Exchange& exchange : exchanges) {
        if (!waitFor(terminal, exchange.awaited, transcript)) {
            ADD_FAILURE() << "not shown: " << exchange.awaited << "\nin: " << transcript;
            ::kill(child, SIGKILL);  // it would wait for input for ever
            // The remaining exchanges make no sense without this one. The killed child's end of
            // the pipe closes with it, so the read below still comes to an end.
            break;
        }
        ::write(terminal, exchange.typed.data(), exchange.typed.size());
    }
    // Blocks until the child is gone, which is why a child that still waits for input has to be
    // killed first.
    std::string answer = readAll(result[0]);
    // Collects what was shown after the last typed line, so that a check for something that must
    // not appear, such as the password, sees the full output.
    while (readMore(terminal, transcript)) {
    }
    ::close(result[0]);
    ::close(terminal);
    ::waitpid(child, nullptr, 0);
    return answer;
}

// Each dialog shown in a child, and what it left behind as one text.

const char* closed(DialogResult result) { return result == DialogResult::ok ? "ok" : "cancel"; }

// A revision wins if both flags were set.
std::string specified(const RevisionOrLabelOptions& dialog) {
    return dialog.getSpecifyRevision() ? "revision" : dialog.getSpecifyLabel() ? "label" : "neither";
}

// The argument is the state in which the box opens; the text reports the state the dialog was left
// in.
std::string checkInOptions(bool applyLabel) {
    OptionsCheckInDialog dialog(applyLabel);
    DialogResult result = dialog.doModal();
    return std::string(closed(result)) + (dialog.getApplyLabel() ? " apply label" : "");
}

std::string applyLabel() {
    LabelTable table;
    addLabels(table, {"REL_1"});
    ApplyLabelDialog dialog(table);
    DialogResult result = dialog.doModal();
    return std::string(closed(result)) + " '" + dialog.getLabel() + "'" +
           (dialog.getUseForAllFiles() ? " for all" : "");
}

// Serves the Get and the Check Out options alike, as specified() needs only what
// RevisionOrLabelOptions provides.
template <class Dialog>
std::string options(RevisionOrLabelFlags opening) {
    Dialog dialog(opening);
    DialogResult result = dialog.doModal();
    return std::string(closed(result)) + " " + specified(dialog);
}

// `offered` says whether the dialog offers to use the label for all files. When it does not, an
// answer to that question is ignored: the same answers give "ok 'REL_1' for all" with true and "ok
// 'REL_1'" with false.
std::string byLabel(bool offered) {
    LabelTable table;
    // Added out of order on purpose of the list check: the terminal test expects REL_1 as number
    // 1.
    addLabels(table, {"REL_2", "REL_1"});
    ByLabelDialog dialog(table, offered);
    DialogResult result = dialog.doModal();
    return std::string(closed(result)) + " '" + dialog.getLabel() + "'" +
           (dialog.getUseForAllFiles() ? " for all" : "");
}

std::string byRevision() {
    // The summary alone names only the tip revision, so the two revisions to choose from are added
    // with withLogfileInfo.
    ByRevisionDialog dialog(archiveRecord("a.c", "1.3").withLogfileInfo(logfileInfo({{"1.3", ""}, {"1.2", ""}})));
    DialogResult result = dialog.doModal();
    return std::string(closed(result)) + " '" + dialog.getRevision() + "'";
}

// Asked twice in one call: the second time only without "Don't ask again".
std::string overwrite() {
    std::string compared;
    // Both questions go to the same object, because it remembers "Don't ask again". With that
    // answer, Compare=Yes and Overwrite, the second call returns without comparing, which gives
    // "overwrite overwrite compared 1.4". Without it, both calls compare.
    OverWriteWorkfileDialog dialog;
    VisualCompare compare = [&](const CompareRevisions& r) { compared += " compared " + r.firstRevision; };
    bool first = dialog.confirm("C:\\src\\a.c", archiveRecordPtr("a.c", "1.4"), compare);
    bool second = dialog.confirm("C:\\src\\b.c", archiveRecordPtr("b.c", "1.1"), compare);
    return std::string(first ? "overwrite" : "keep") + (second ? " overwrite" : " keep") + compared;
}

std::string history() {
    std::string compared;
    RevisionHistoryDialog dialog(
        logfileInfo({{"1.3", "c"}, {"1.2", "b"}, {"1.1", "a"}}), "C:\\src\\a.c",
        [&](const CompareRevisions& r) { compared += " " + r.firstRevision + "/" + r.secondRevision; });
    dialog.doModal();
    return "closed" + compared;
}

// Tools already has a folder; My_Lib is not offered.
std::string projectChooser() {
    // The last argument maps a project to the folder it already has, which is what makes choosing
    // Tools fail.
    ProjectChooserDialog dialog("C:\\work\\new", {"Web", "Tools", "My_Lib"}, {{"Tools", "C:\\src\\tools"}});
    DialogResult result = dialog.doModal();
    return std::string(closed(result)) + " '" + dialog.getLocationKey() + "'";
}

// Whether the front end says someone answers the prompt.
std::function<std::string()> canAsk(DialogFrontEnd::Prompt prompt) {
    // Returns a function instead of the answer, so that the front end is asked inside the child,
    // where the terminal is already gone.
    return [prompt] { return DialogFrontEnd::current().canAsk(prompt) ? "asks" : "default"; };
}

std::string question() {
    return DialogFrontEnd::current().askYesNo("Restore the default revision of a.c?") == MessageButton::yes ? "yes"
                                                                                                            : "no";
}

}  // namespace

// The answers file holds server, user name and password on a line each. An empty line takes the
// default, here Alpha and joe, and the last line needs no line end. An empty password cancels. So
// does the unknown server Gamma, after which the server is still Alpha while the user name ann is
// kept.
TEST(ConsoleLogin, WithoutATerminalAnswersFromTheFileTheVariableNames) {
    Installation installation({"beta", "Alpha"});
    ScopedVariable id("ZARN_ID", "joe");
    struct Case {
        const char* answers;  // nullptr: no file
        const char* outcome;
    } cases[] = {
        {"beta\r\nann\r\nabc\r\n", "ok beta ann abc"},
        {"\n\nabc", "ok Alpha joe abc"},
        {"\njoe\n\n", "cancel Alpha joe"},
        {"Gamma\nann\nabc\n", "cancel Alpha ann"},
        {"", "cancel Alpha joe"},
        {nullptr, "cancel Alpha joe"},
    };
    for (const Case& c : cases) {
        // Without the removal, the case that wants no file would read the one left by the case
        // before it.
        if (c.answers) installation.folder.write("answers.txt", c.answers);
        else std::filesystem::remove(installation.folder.path / "answers.txt");
        // Set in the parent before the fork, so the child inherits it with its environment.
        ScopedVariable file("ZARN_LOGIN_ANSWERS", (installation.folder.path / "answers.txt").c_str());
        EXPECT_EQ(withoutTerminal([&] { return showLogin(installation); }), c.outcome)
            << (c.answers ? c.answers : "none");
    }
    ScopedVariable noFile("ZARN_LOGIN_ANSWERS", nullptr);
    EXPECT_EQ(withoutTerminal([&] { return showLogin(installation); }), "cancel Alpha joe");
}

TEST(ConsoleLogin, PromptsOnTheTerminalAndDoesNotEchoThePassword) {
    Installation installation({"beta", "Alpha"});
    ScopedVariable id("ZARN_ID", "joe");
    std::string transcript;
    // The server may be given by its number: "2" selects beta from the list. The unknown name
    // "nope" brings an explanation and the same prompt again, and an empty line accepts joe.
    std::string answer = onTerminal([&] { return showLogin(installation); },
                                    {{"Login to Server [Alpha]: ", "nope\n"},
                                     {"There is no server 'nope'.\r\nLogin to Server [Alpha]: ", "2\n"},
                                     {"User name [joe]: ", "\n"},
                                     {"Password: ", "abc\n"}},
                                    transcript);
    EXPECT_EQ(answer, "ok beta joe abc");
    EXPECT_NE(transcript.find("Login to ZARN-Enterprise server\r\n  1  Alpha\r\n  2  beta\r\n"), std::string::npos)
        << transcript;
    // The search starts at the password prompt, because the terminal does echo the lines typed
    // before it.
    EXPECT_EQ(transcript.find("abc", transcript.find("Password: ")), std::string::npos) << transcript;
}

// Each key starts with the name of its dialog, so answers meant for another one have no effect:
// OptionsGet answers leave the Check Out options at "cancel neither". A dialog with a button is
// confirmed only by a Button line; the other answers alone leave it cancelled. "ok", "OK", "yes"
// and "Yes" all count, and a box without an answer keeps its opening state.
TEST(ConsoleDialogs, WithoutATerminalAnswerFromTheFileTheVariableNames) {
    using Flags = RevisionOrLabelFlags;
    // Some dialogs refuse an OK. Apply Label needs a label but takes a new one such as "REL 2",
    // while By Label refuses REL_3, which its table lacks. The project chooser joins project and
    // view to "Web_Rel 2"; it refuses Tools, which has a folder, yet still reports its key, and
    // reports nothing for My_Lib, which it does not offer.
    struct Case {
        // In the RevisionHistory case commas separate the comparisons and a space separates two
        // revisions. "1.2,1.1 1.3,9.9," gives "1.2/" and then "1.3/1.1" with the newer revision
        // first; the unknown 9.9 and the empty last part are skipped.
        const char* answers;
        // Runs in the child, so whatever it constructs never exists in the test process.
        std::function<std::string()> show;
        // What remains after a cancel differs: the revision and label options fall back to
        // "neither" whatever they opened with, while By Revision still reports the '1.2' it was
        // given. The canAsk cases expect "asks" only if the file holds the deciding line for that
        // prompt: Question.Answer, or OverWriteWorkfile.Button. A DontAskAgain line alone is not
        // enough.
        const char* outcome;
    } cases[] = {
        {"OptionsCheckIn.ApplyLabel=Yes\nOptionsCheckIn.Button=OK\n", [] { return checkInOptions(false); },
         "ok apply label"},
        {"OptionsCheckIn.Button=ok\r\n", [] { return checkInOptions(true); }, "ok apply label"},
        {"OptionsCheckIn.ApplyLabel=No\nOptionsCheckIn.Button=OK\n", [] { return checkInOptions(true); }, "ok"},
        {"OptionsCheckIn.ApplyLabel=Yes\n", [] { return checkInOptions(true); }, "cancel"},
        {"ApplyLabel.Label=REL 2\nApplyLabel.UseForAllFiles=yes\nApplyLabel.Button=OK\n", applyLabel,
         "ok 'REL 2' for all"},
        {"ApplyLabel.Label=REL_1\nApplyLabel.Button=OK\n", applyLabel, "ok 'REL_1'"},
        {"ApplyLabel.UseForAllFiles=Yes\nApplyLabel.Button=OK\n", applyLabel, "cancel ''"},
        {"OptionsGet.Specify=Label\nOptionsGet.Button=OK\n",
         [] { return options<OptionsGetDialog>(Flags{.specifyRevision = true}); }, "ok label"},
        {"OptionsGet.Specify=neither\nOptionsGet.Button=OK\n",
         [] { return options<OptionsGetDialog>(Flags{.specifyLabel = true}); }, "ok neither"},
        {"OptionsGet.Button=OK\n", [] { return options<OptionsGetDialog>(Flags{.specifyLabel = true}); }, "ok label"},
        {"OptionsCheckOut.Specify=Revision\nOptionsCheckOut.Button=OK\n",
         [] { return options<OptionsCheckOutDialog>(Flags{}); }, "ok revision"},
        {"OptionsCheckOut.Specify=Revision\nOptionsCheckOut.Button=Cancel\n",
         [] { return options<OptionsCheckOutDialog>(Flags{.specifyLabel = true}); }, "cancel neither"},
        {"OptionsGet.Specify=Revision\nOptionsGet.Button=OK\n", [] { return options<OptionsCheckOutDialog>(Flags{}); },
         "cancel neither"},
        {"ByLabel.Label=REL_1\nByLabel.UseForAllFiles=Yes\nByLabel.Button=OK\n", [] { return byLabel(true); },
         "ok 'REL_1' for all"},
        {"ByLabel.Label=REL_1\nByLabel.UseForAllFiles=Yes\nByLabel.Button=OK\n", [] { return byLabel(false); },
         "ok 'REL_1'"},
        {"ByLabel.Label=REL_3\nByLabel.Button=OK\n", [] { return byLabel(true); }, "cancel ''"},
        {"ByRevision.Revision=1.2\nByRevision.Button=OK\n", byRevision, "ok '1.2'"},
        {"ByRevision.Revision=1.2\n", byRevision, "cancel '1.2'"},
        {"OverWriteWorkfile.Compare=Yes\nOverWriteWorkfile.DontAskAgain=Yes\nOverWriteWorkfile.Button=Overwrite\n",
         overwrite, "overwrite overwrite compared 1.4"},
        {"OverWriteWorkfile.Button=overwrite\n", overwrite, "overwrite overwrite"},
        {"OverWriteWorkfile.Compare=Yes\nOverWriteWorkfile.Button=No Overwrite\n", overwrite,
         "keep keep compared 1.4 compared 1.1"},
        {"OverWriteWorkfile.DontAskAgain=Yes\n", overwrite, "keep keep"},
        {"RevisionHistory.Compare=1.2,1.1 1.3,9.9,\n", history, "closed 1.2/ 1.3/1.1"},
        {"ProjectChooser.Project=Web\nProjectChooser.Button=OK\n", projectChooser, "ok 'Web'"},
        {"ProjectChooser.Project=Web\nProjectChooser.View=Rel 2\nProjectChooser.Button=ok\n", projectChooser,
         "ok 'Web_Rel 2'"},
        {"ProjectChooser.Project=Tools\nProjectChooser.Button=OK\n", projectChooser, "cancel 'Tools'"},
        {"ProjectChooser.Project=My_Lib\nProjectChooser.Button=OK\n", projectChooser, "cancel ''"},
        {"ProjectChooser.Project=Web\nProjectChooser.Button=Cancel\n", projectChooser, "cancel 'Web'"},
        {"Question.Answer=Yes\n", question, "yes"},
        {"Question.Answer=No\n", question, "no"},
        {"Question.Answer=maybe\n", question, "no"},
        {"Question.Answer=No\n", canAsk(DialogFrontEnd::Prompt::question), "asks"},
        {"OverWriteWorkfile.Button=Overwrite\n", canAsk(DialogFrontEnd::Prompt::question), "default"},
        {"OverWriteWorkfile.Button=No Overwrite\n", canAsk(DialogFrontEnd::Prompt::overwrite), "asks"},
        {"OverWriteWorkfile.DontAskAgain=Yes\n", canAsk(DialogFrontEnd::Prompt::overwrite), "default"},
    };
    TempFolder folder;
    // The path stays the same for the whole table; only the content is rewritten for each case,
    // and each case reads it in a fresh child.
    ScopedVariable file("ZARN_DIALOG_ANSWERS", (folder.path / "answers.properties").c_str());
    for (const Case& c : cases) {
        folder.write("answers.properties", c.answers);
        EXPECT_EQ(withoutTerminal(c.show), c.outcome) << c.answers;
    }
}

// What a script's reader is shown of the two dialogs that only show.
TEST(ConsoleDialogs, WithoutATerminalTheHistoryAndTheAttributesGoToStandardOutput) {
    // With no answers file the history has nothing to compare, so the dialog prints its list and
    // closes.
    ScopedVariable noFile("ZARN_DIALOG_ANSWERS", nullptr);
    std::string shown = withoutTerminal(
        [] {
            RevisionHistoryDialog dialog(logfileInfo({{"1.2", "two\nlines"}, {"1.1", "first"}}), "C:\\src\\a.c",
                                         [](const CompareRevisions&) {});
            dialog.doModal();
            return std::string();
        },
        true);
    // The line break inside the description "two\nlines" is shown as a space, which keeps one
    // output line for each revision that a script can split.
    EXPECT_EQ(shown, "Revision History for: C:\\src\\a.c\n  1  1.2  two lines\n  2  1.1  first\n");
    shown = withoutTerminal(
        [] {
            AttributesDialog(archiveRecord("a.c", "1.1")).doModal();
            return std::string();
        },
        true);
    // Checks only the heading and the start of the first entry, whose text is left open.
    EXPECT_EQ(shown.rfind("ZARN Attributes for a.c\n  [", 0), 0u) << shown;
    // Ten line ends: the heading and nine lines below it.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 10) << shown;
}

TEST(ConsoleDialogs, WithoutATerminalOrAnAnswersFileEveryDialogIsCancelled) {
    ScopedVariable noFile("ZARN_DIALOG_ANSWERS", nullptr);
    // The opening flags set here must not survive: both options dialogs have to end as "neither"
    // although a choice was preset.
    std::function<std::string()> shows[] = {
        [] { return checkInOptions(true); },
        applyLabel,
        [] { return options<OptionsGetDialog>(RevisionOrLabelFlags{.specifyLabel = true}); },
        [] { return options<OptionsCheckOutDialog>(RevisionOrLabelFlags{.specifyRevision = true}); },
        [] { return byLabel(true); },
        byRevision,
        overwrite,
        history,
        projectChooser,
        question,
    };
    std::string outcomes;
    for (const auto& show : shows) outcomes += withoutTerminal(show) + "|";
    // The outcomes stand in the order of the array, each closed by "|". Where nobody can answer,
    // the result is the one that changes nothing: the workfile is kept twice and the question
    // counts as "no".
    EXPECT_EQ(outcomes, "cancel|cancel ''|cancel neither|cancel neither|cancel ''|cancel ''|keep keep|closed|cancel ''|no|");
}

TEST(ConsoleDialogs, TheOverwriteQuestionComparesOnTheTerminalAndAsksAgain) {
    std::string transcript;
    // Choosing 3 runs the comparison and brings back the same choice, which is then answered by
    // name instead of number. Only after Overwrite does the dialog ask whether to stop asking. The
    // separate question that follows rejects "maybe" with a hint, asks again and accepts a capital
    // "Y".
    std::string answer = onTerminal(
        [] {
            std::string compared;
            OverWriteWorkfileDialog dialog;
            bool answer =
                dialog.confirm("C:\\src\\a.c", archiveRecordPtr("a.c", "1.4"),
                               [&](const CompareRevisions& r) { compared += " compared " + r.firstRevision; });
            return std::string(answer ? "overwrite" : "keep") + (dialog.getDontAskAgain() ? " for the call" : "") +
                   compared + " " + question();
        },
        {{"Overwrite Workfile\r\nOverwrite and lose any changes to:\r\n  C:\\src\\a.c\r\n  1  Overwrite\r\n"
          "  2  No Overwrite\r\n  3  Compare\r\nChoice [No Overwrite]: ",
          "3\n"},
         {"Choice [No Overwrite]: ", "Overwrite\n"},
         {"Don't ask again [y/N]: ", "y\n"},
         {"Restore the default revision of a.c? [y/N]: ", "maybe\n"},
         {"Please answer y or n.\r\nRestore the default revision of a.c? [y/N]: ", "Y\n"}},
        transcript);
    // "for the call" comes from the dialog's "Don't ask again" state, and "compared 1.4" shows
    // that the comparison ran exactly once.
    EXPECT_EQ(answer, "overwrite for the call compared 1.4 yes");
}

TEST(ConsoleDialogs, TheHistoryListsRevisionsWithTheirDescriptionsAndComparesWhatIsTyped) {
    std::string transcript;
    // The numbers typed are places in the list, not revisions. "2 1" compares 1.2 with 1.1, the
    // newer one first whatever the typed order; "3" is beyond the list and is refused with a hint;
    // "2" alone passes an empty second revision; an empty line closes the dialog.
    std::string answer = onTerminal(
        [] {
            std::string compared;
            RevisionHistoryDialog dialog(
                logfileInfo({{"1.2", "two\nlines"}, {"1.1", "first"}}), "C:\\src\\a.c",
                [&](const CompareRevisions& r) { compared += " " + r.firstRevision + "/" + r.secondRevision; });
            dialog.doModal();
            return "closed" + compared;
        },
        {{"Revision History for: C:\\src\\a.c\r\n  1  1.2  two lines\r\n  2  1.1  first\r\n"
          "Compare (one or two numbers, Enter closes): ",
          "2 1\n"},
         {"Compare (one or two numbers, Enter closes): ", "3\n"},
         {"Give one or two numbers of the list.\r\nCompare (one or two numbers, Enter closes): ", "2\n"},
         {"Compare (one or two numbers, Enter closes): ", "\n"}},
        transcript);
    EXPECT_EQ(answer, "closed 1.2/1.1 1.1/");
}

TEST(ConsoleDialogs, OptionsAndLabelsAreChosenOnTheTerminalByNumberOrName) {
    std::string transcript;
    std::string answer = onTerminal(
        [] {
            // Both dialogs run one after the other in the same child, so the second has to work on
            // a terminal that the first has already used.
            std::string first = options<OptionsGetDialog>(RevisionOrLabelFlags{});
            return first + "|" + byLabel(true);
        },
        {{"Advanced Get Options\r\n  1  Specify Revision\r\n  2  Specify Label\r\n  3  Neither\r\nChoice [Neither]: ", "2\n"},
         {"By Label...\r\n  1  REL_1\r\n  2  REL_2\r\nSelect Label: ", "REL_3\n"},
         {"There is no label 'REL_3'.\r\nSelect Label: ", "REL_2\n"},
         {"Use this selection for all files. [y/N]: ", "\n"}},
        transcript);
    // "2" chose Specify Label by number and "REL_2" the label by name, after the unknown REL_3 was
    // refused. The empty last line took the default No, so " for all" is missing.
    EXPECT_EQ(answer, "ok label|ok 'REL_2'");
}

TEST(ConsoleDialogs, TheProjectChooserTakesAProjectByNumberOrNameAndTellsWhyItAsksAgain) {
    std::string transcript;
    // Number 1 is Tools, and with the default view Trunk its key is plain "Tools", which already
    // has a folder, so the chooser names that folder and asks again. The view Rel gives a
    // different key, "Tools_Rel", which is free.
    std::string answer = onTerminal(
        [] {
            std::string first = projectChooser();
            return first + "|" + projectChooser();
        },
        {{"Choose Project\r\nFolder: C:\\work\\new\r\n  1  Tools\r\n  2  Web\r\nSelect Project: ", "1\n"},
         {"View [Trunk]: ", "\n"},
         {"Already the location of: C:\\src\\tools\r\nSelect Project: ", "Tools\n"},
         {"View [Trunk]: ", "Rel\n"},
         {"Select Project: ", "\n"}},
        transcript);
    // The part after "|" is the second chooser, which the empty line at its project prompt cancels
    // without a key.
    EXPECT_EQ(answer, "ok 'Tools_Rel'|cancel ''");
}
