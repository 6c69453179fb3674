// The six option dialogs: what enables OK and the use-for-all box, how the
// revision and label boxes exclude each other, and what OK and Cancel leave.
#include "provider/dialogs/ApplyLabelDialog.h"
#include "provider/dialogs/ByLabelDialog.h"
#include "provider/dialogs/ByRevisionDialog.h"
#include "provider/dialogs/OptionsCheckInDialog.h"
#include "provider/dialogs/OptionsCheckOutDialog.h"
#include "provider/dialogs/OptionsGetDialog.h"
#include "tests/unit/dialogs/Archives.h"
#include "tests/unit/dialogs/InstalledScript.h"

#include <gtest/gtest.h>

namespace {

using Specify = RevisionOrLabelAnswers::Specify;

}  // namespace

TEST(OptionsCheckInDialog, ShowsTheFlagAndOkKeepsTheBoxWhileCancelClearsIt) {
    // Cancel gives false even when the box opened ticked and was not touched, so the flag alone
    // cannot tell a cancel from an OK with the box clear.
    struct Case {
        bool opening;
        // No value leaves the box as it opened.
        std::optional<bool> click;
        bool pressOk;
        DialogResult result;
        bool applyLabel;
    } cases[] = {
        {false, true, true, DialogResult::ok, true},       {true, std::nullopt, true, DialogResult::ok, true},
        {true, false, true, DialogResult::ok, false},      {true, std::nullopt, false, DialogResult::cancel, false},
        {false, true, false, DialogResult::cancel, false},
    };
    InstalledScript installed;
    for (const Case& c : cases) {
        // Must be queued before doModal, which takes one answer for each run.
        installed.frontEnd->optionsCheckIn.add({c.click, c.pressOk});
        OptionsCheckInDialog dialog(c.opening);
        EXPECT_EQ(dialog.doModal(), c.result);
        EXPECT_EQ(dialog.getApplyLabel(), c.applyLabel);
        // The record holds the state before the click: the first row opens clear, is ticked, and
        // still shows clear here.
        EXPECT_EQ(installed.frontEnd->optionsCheckIn.seen().back().getApplyLabel(), c.opening)
            << "the box opens as given";
    }
}

TEST(RevisionOrLabelOptions, TickingOneBoxUnticksTheOther) {
    enum Box { revision, label };
    struct Click {
        Box box;
        bool checked;
    };
    // Ticking clears the other box, but unticking does not tick it: starting with the label
    // ticked, {label, false} leaves neither. Of two ticks the later wins, so revision and then
    // label ends with the label only.
    struct Case {
        RevisionOrLabelFlags opening;
        std::vector<Click> clicks;
        bool specifyLabel, specifyRevision;
    } cases[] = {
        {{}, {{revision, true}}, false, true},
        {{}, {{revision, true}, {label, true}}, true, false},
        {{}, {{label, true}, {revision, true}}, false, true},
        {{.specifyLabel = true}, {{label, false}}, false, false},
        {{.specifyRevision = true}, {{label, true}}, true, false},
        {{.specifyRevision = true}, {{revision, false}, {label, false}}, false, false},
        {{.specifyLabel = true}, {}, true, false},
    };
    for (const Case& c : cases) {
        // The clicks act on the dialog as constructed, with no front end and no call to open. OK
        // has to end the sequence, because Cancel would clear both flags.
        OptionsGetDialog dialog(c.opening);
        for (const Click& click : c.clicks) {
            if (click.box == revision) dialog.clickSpecifyRevision(click.checked);
            else dialog.clickSpecifyLabel(click.checked);
        }
        dialog.pressOk();
        EXPECT_EQ(dialog.getSpecifyLabel(), c.specifyLabel) << &c - cases;
        EXPECT_EQ(dialog.getSpecifyRevision(), c.specifyRevision) << &c - cases;
    }
}

// Both dialogs through the installed front end: OK keeps the flags, Cancel
// clears both whatever was ticked.
template <class Dialog>
void expectOkKeepsAndCancelClears(DialogScript<Dialog, RevisionOrLabelAnswers>& script) {
    // A missing choice keeps the opening flags, while Specify::neither clears them even with OK.
    // Specify::label over an opening revision flag leaves only the label flag, and the same choice
    // followed by Cancel leaves nothing.
    struct Case {
        RevisionOrLabelFlags opening;
        RevisionOrLabelAnswers answers;
        DialogResult result;
        bool specifyLabel, specifyRevision;
    } cases[] = {
        {{}, {Specify::revision, true}, DialogResult::ok, false, true},
        {{.specifyRevision = true}, {Specify::label, true}, DialogResult::ok, true, false},
        {{.specifyLabel = true}, {std::nullopt, true}, DialogResult::ok, true, false},
        {{.specifyLabel = true}, {Specify::neither, true}, DialogResult::ok, false, false},
        {{.specifyLabel = true}, {Specify::label, false}, DialogResult::cancel, false, false},
        {{.specifyRevision = true}, {std::nullopt, false}, DialogResult::cancel, false, false},
    };
    for (const Case& c : cases) {
        script.add(c.answers);
        // A new dialog for each row, so that the flags left by one row cannot leak into the next.
        Dialog dialog(c.opening);
        EXPECT_EQ(dialog.doModal(), c.result) << &c - cases;
        EXPECT_EQ(dialog.getSpecifyLabel(), c.specifyLabel) << &c - cases;
        EXPECT_EQ(dialog.getSpecifyRevision(), c.specifyRevision) << &c - cases;
        // The recorded dialog still has the opening flags, whatever the answer changed afterwards.
        EXPECT_EQ(script.seen().back().getSpecifyLabel(), c.opening.specifyLabel);
        EXPECT_EQ(script.seen().back().getSpecifyRevision(), c.opening.specifyRevision);
    }
}

TEST(RevisionOrLabelOptions, OkKeepsTheFlagsAndCancelClearsBothInTheGetAndTheCheckOutDialog) {
    InstalledScript installed;
    // The dialog type is deduced from the script passed in. Each dialog has its own script, so the
    // six rows are counted separately below.
    expectOkKeepsAndCancelClears(installed.frontEnd->optionsGet);
    expectOkKeepsAndCancelClears(installed.frontEnd->optionsCheckOut);
    EXPECT_EQ(installed.frontEnd->optionsGet.seen().size(), 6u);
    EXPECT_EQ(installed.frontEnd->optionsCheckOut.seen().size(), 6u);
}

TEST(ApplyLabelDialog, OkAndTheUseForAllBoxNeedAChosenOrTypedLabel) {
    LabelTable table;
    addLabels(table, {"beta", "REL_2", "Alpha"});
    ApplyLabelDialog dialog(table);
    dialog.open();
    // Sorted without regard to case; by character code "REL_2" would come before "beta".
    EXPECT_EQ(dialog.getLabels(), (std::vector<std::string>{"Alpha", "beta", "REL_2"}));
    EXPECT_FALSE(dialog.isOkEnabled());
    EXPECT_FALSE(dialog.isUseForAllFilesEnabled());
    EXPECT_FALSE(dialog.clickUseForAllFiles(true)) << "a disabled box cannot be clicked";
    EXPECT_FALSE(dialog.pressOk());

    // The steps share one dialog. "gamma" is refused as not listed, and since the step before it
    // emptied the text, OK stays off. Typing has no such limit: "REL_3" is not in the table and
    // still enables OK and the box.
    struct Step {
        const char* what;
        bool select;  // otherwise typed
        const char* text;
        bool enabled;
    } steps[] = {
        {"typed", false, "R", true},      {"deleted again", false, "", false},  {"chosen", true, "beta", true},
        {"typed over", false, "", false}, {"not listed", true, "gamma", false}, {"typed new", false, "REL_3", true},
    };
    for (const Step& step : steps) {
        // The result is not checked here because the "not listed" row expects a refusal.
        if (step.select) dialog.selectLabel(step.text);
        else dialog.editText(step.text);
        EXPECT_EQ(dialog.isOkEnabled(), step.enabled) << step.what;
        EXPECT_EQ(dialog.isUseForAllFilesEnabled(), step.enabled) << step.what;
    }
    // Accepted now that "REL_3" is in the box. The tick then survives the change of label to
    // "Alpha".
    EXPECT_TRUE(dialog.clickUseForAllFiles(true));
    dialog.selectLabel("Alpha");
    ASSERT_TRUE(dialog.pressOk());
    EXPECT_EQ(dialog.getLabel(), "Alpha");
    EXPECT_TRUE(dialog.getUseForAllFiles());
}

TEST(ApplyLabelDialog, CancelLeavesNoLabelAndNoUseForAll) {
    LabelTable table;
    InstalledScript installed;
    auto& script = installed.frontEnd->applyLabel;
    // The answers are the label, the click on the box and whether OK is pressed. In the third the
    // label is empty, so both the box and OK are disabled and the run ends as a cancel.
    script.add({"REL_1", true, true});
    script.add({"REL_1", true, false});
    script.add({"", true, true});

    ApplyLabelDialog typed(table);
    EXPECT_EQ(typed.doModal(), DialogResult::ok) << "a label can be typed with an empty table";
    EXPECT_EQ(typed.getLabel(), "REL_1");
    EXPECT_TRUE(typed.getUseForAllFiles());

    // The names follow the order of the second and third queued answers; they only label a
    // failure.
    for (const char* what : {"cancelled", "OK refused without a label"}) {
        ApplyLabelDialog dialog(table);
        EXPECT_EQ(dialog.doModal(), DialogResult::cancel) << what;
        EXPECT_EQ(dialog.getLabel(), "") << what;
        EXPECT_FALSE(dialog.getUseForAllFiles()) << what;
    }
    ASSERT_EQ(script.seen().size(), 3u);
    // Recorded at opening, before "REL_1" was typed, so OK was still disabled.
    EXPECT_FALSE(script.seen()[0].isOkEnabled());
}

TEST(ByLabelDialog, OffersTheUseForAllBoxOnlyWhenAsked) {
    LabelTable table;
    addLabels(table, {"REL_2", "rel_1"});
    // In the last row the box is not offered, so the click is refused and the flag stays false
    // although the label is accepted.
    struct Case {
        bool offered;
        bool clickBox;
        bool useForAllFiles;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        ByLabelDialog dialog(table, c.offered);
        dialog.open();
        EXPECT_EQ(dialog.getLabels(), (std::vector<std::string>{"rel_1", "REL_2"}));
        EXPECT_EQ(dialog.isUseForAllFilesShown(), c.offered);
        EXPECT_FALSE(dialog.isOkEnabled());
        EXPECT_FALSE(dialog.isUseForAllFilesEnabled());
        // This dialog takes only listed labels, so a refused name leaves nothing selected and OK
        // is refused too.
        EXPECT_FALSE(dialog.selectLabel("REL_3"));
        EXPECT_FALSE(dialog.pressOk());
        ASSERT_TRUE(dialog.selectLabel("REL_2"));
        EXPECT_TRUE(dialog.isOkEnabled());
        EXPECT_EQ(dialog.isUseForAllFilesEnabled(), c.offered);
        // The return value tells whether the click was accepted, not how the box ends up: in the
        // second row clicking it to false returns true.
        EXPECT_EQ(dialog.clickUseForAllFiles(c.clickBox), c.offered);
        ASSERT_TRUE(dialog.pressOk());
        EXPECT_EQ(dialog.getLabel(), "REL_2");
        EXPECT_EQ(dialog.getUseForAllFiles(), c.useForAllFiles) << c.offered << c.clickBox;
    }
}

TEST(ByLabelDialog, CancelKeepsWhatTheSelectionAndTheBoxSetAndAnEmptyTableOnlyCancels) {
    LabelTable table;
    addLabels(table, {"REL_1"});
    InstalledScript installed;
    // Selects the label, ticks the box and cancels. Unlike the apply label dialog, this one keeps
    // both values, so the result must be checked before the label is used.
    installed.frontEnd->byLabel.add({"REL_1", true, false});
    ByLabelDialog cancelled(table, true);
    EXPECT_EQ(cancelled.doModal(), DialogResult::cancel);
    EXPECT_EQ(cancelled.getLabel(), "REL_1");
    EXPECT_TRUE(cancelled.getUseForAllFiles());

    LabelTable empty;
    // OK is pressed, but the empty table has no "REL_1" to select, so the press is refused and the
    // run ends as a cancel.
    installed.frontEnd->byLabel.add({"REL_1", false, true});
    ByLabelDialog nothingListed(empty, false);
    EXPECT_EQ(nothingListed.doModal(), DialogResult::cancel);
    EXPECT_EQ(nothingListed.getLabel(), "");
    EXPECT_TRUE(installed.frontEnd->byLabel.seen().back().getLabels().empty());
}

TEST(ByRevisionDialog, ListsTheRevisionsNewestFirstAndOkNeedsASelection) {
    ArchiveRecord record =
        archiveRecord("a.c", "1.3").withLogfileInfo(logfileInfo({{"1.3", ""}, {"1.2", ""}, {"1.1", ""}}));
    ByRevisionDialog dialog(record);
    dialog.open();
    EXPECT_EQ(dialog.getRevisions(), (std::vector<std::string>{"1.3", "1.2", "1.1"}));
    EXPECT_FALSE(dialog.isOkEnabled());
    EXPECT_FALSE(dialog.pressOk());
    // "1.4" is not among the listed revisions, so nothing becomes selected and OK stays off.
    EXPECT_FALSE(dialog.selectRevision("1.4"));
    EXPECT_FALSE(dialog.isOkEnabled());
    ASSERT_TRUE(dialog.selectRevision("1.2"));
    EXPECT_TRUE(dialog.isOkEnabled());
    // The revision can be read as soon as it is selected, before OK is pressed.
    EXPECT_EQ(dialog.getRevision(), "1.2");

    // Installed only now, since the checks above drive the dialog directly. The answers are taken
    // in order: "1.1" with OK, then "1.3" with Cancel.
    InstalledScript installed;
    installed.frontEnd->byRevision.add({"1.1", true});
    installed.frontEnd->byRevision.add({"1.3", false});
    ByRevisionDialog chosen(record);
    EXPECT_EQ(chosen.doModal(), DialogResult::ok);
    EXPECT_EQ(chosen.getRevision(), "1.1");
    ByRevisionDialog cancelled(record);
    EXPECT_EQ(cancelled.doModal(), DialogResult::cancel);
    // As a cancelled dialog still names a revision, only the result tells whether it was
    // confirmed.
    EXPECT_EQ(cancelled.getRevision(), "1.3") << "Cancel keeps the last selection";
}

TEST(ByRevisionDialog, WithoutFullArchiveInformationListsNothingAndOnlyCancels) {
    // No logfile information is attached here, unlike in the test above. The record's own revision
    // "1.3" does not make it into the list, so the scripted choice of it finds nothing and OK is
    // refused.
    ArchiveRecord record = archiveRecord("a.c", "1.3");
    InstalledScript installed;
    installed.frontEnd->byRevision.add({"1.3", true});
    ByRevisionDialog dialog(record);
    EXPECT_EQ(dialog.doModal(), DialogResult::cancel);
    EXPECT_TRUE(dialog.getRevisions().empty());
    EXPECT_EQ(dialog.getRevision(), "");
}
