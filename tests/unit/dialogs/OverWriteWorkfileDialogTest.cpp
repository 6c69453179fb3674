// The overwrite question: "Don't ask again" holds the answer until the next
// reset, and Compare shows the tip revision against the workfile.
#include "provider/dialogs/OverWriteWorkfileDialog.h"

#include "tests/unit/dialogs/Archives.h"
#include "tests/unit/dialogs/InstalledScript.h"

#include <gtest/gtest.h>

namespace {

const char* const workfile = "C:\\src\\a.c";

// What the compare was asked for, as one text.
struct CompareCalls {
    // The returned function keeps a pointer to this object, so the CompareCalls must outlive any
    // dialog that holds it. The brackets make an empty second revision visible as "[]".
    VisualCompare compare() {
        return [this](const CompareRevisions& revisions) {
            calls.push_back(revisions.workfileName + " " + revisions.firstRevision + " [" + revisions.secondRevision +
                            "]");
        };
    }
    std::vector<std::string> calls;
};

}  // namespace

// The rows run in order on one dialog, so a held answer carries over from row to row: after the
// "No Overwrite with the box" row the next two asks return false without a showing.
TEST(OverWriteWorkfileDialog, DontAskAgainAnswersTheRestOfTheCallAndTheResetAsksAgain) {
    enum Step { reset, ask };
    struct Case {
        Step step;
        // In order: press Compare first, tick the box, press Overwrite.
        OverwriteAnswers answers;  // when the dialog is shown
        bool shown;
        bool overwrite;
    } cases[] = {
        {reset, {}, false, false},
        {ask, {false, false, true}, true, true},   // Overwrite without the box: asked again
        {ask, {false, true, false}, true, false},  // No Overwrite with the box
        {ask, {}, false, false},
        {ask, {}, false, false},
        {reset, {}, false, false},               // the next call asks again
        {ask, {false, true, true}, true, true},  // Overwrite with the box
        {ask, {}, false, true},
        {reset, {}, false, false},
        {ask, {}, true, false},  // No Overwrite without the box
        {ask, {}, true, false},
    };
    InstalledScript installed;
    auto& script = installed.frontEnd->overwrite;
    OverWriteWorkfileDialog dialog;
    for (const Case& c : cases) {
        if (c.step == reset) {
            dialog.reset();
            EXPECT_FALSE(dialog.getDontAskAgain());
            continue;
        }
        // The script keeps what it has seen across rows, so a showing is recognised by the count
        // growing by one.
        std::size_t before = script.seen().size();
        // An answer is queued just for the rows that expect a showing; a leftover one would be
        // taken by a later row.
        if (c.shown) script.add(c.answers);
        EXPECT_EQ(dialog.confirm(workfile, archiveRecordPtr("a.c", "1.4"), nullptr), c.overwrite) << &c - cases;
        EXPECT_EQ(script.seen().size() - before, c.shown ? 1u : 0u) << &c - cases;
        // The getter has to agree with the returned answer even when the question was skipped.
        EXPECT_EQ(dialog.getOverwrite(), c.overwrite);
    }
    ASSERT_FALSE(script.seen().empty());
    EXPECT_EQ(script.seen().front().getWorkfileName(), workfile);
}

TEST(OverWriteWorkfileDialog, CompareShowsTheTipRevisionAgainstTheWorkfileAndKeepsTheDialogOpen) {
    CompareCalls compares;
    InstalledScript installed;
    installed.frontEnd->overwrite.add({true, false, true});
    OverWriteWorkfileDialog dialog;
    // The scripted answers press Compare and then Overwrite, so one comparison is recorded before
    // confirm returns true.
    EXPECT_TRUE(dialog.confirm(workfile, archiveRecordPtr("a.c", "1.7"), compares.compare()));
    EXPECT_EQ(compares.calls, (std::vector<std::string>{"C:\\src\\a.c 1.7 []"}));
    EXPECT_FALSE(dialog.canCompare()) << "the references are cleared after the question";

    // Setting the workfile directly, without confirm, leaves the references in place, so Compare
    // can be pressed twice: one earlier call plus two makes three.
    dialog.setWorkfile(workfile, archiveRecordPtr("a.c", "1.2"), compares.compare());
    dialog.open();
    EXPECT_TRUE(dialog.pressCompare());
    EXPECT_TRUE(dialog.pressCompare());
    EXPECT_EQ(compares.calls.size(), 3u);
    EXPECT_EQ(compares.calls.back(), "C:\\src\\a.c 1.2 []");
}

TEST(OverWriteWorkfileDialog, CompareDoesNothingWithoutTheArchiveOrTheCompare) {
    CompareCalls compares;
    OverWriteWorkfileDialog dialog;
    struct Case {
        ArchiveRecordPtr summary;
        VisualCompare compare;
    } cases[] = {{nullptr, compares.compare()}, {archiveRecordPtr("a.c", "1.1"), nullptr}, {nullptr, nullptr}};
    // The same dialog serves the three rows, so setWorkfile must also replace what the row before
    // had set; the second row has an archive but no compare.
    for (Case& c : cases) {
        dialog.setWorkfile(workfile, c.summary, c.compare);
        dialog.open();
        EXPECT_FALSE(dialog.canCompare());
        EXPECT_FALSE(dialog.pressCompare());
    }
    EXPECT_TRUE(compares.calls.empty());
}
