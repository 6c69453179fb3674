// The revision history dialog's selection rule and compares, and the
// attributes dialog's boxes.
#include "provider/dialogs/AttributesDialog.h"
#include "provider/dialogs/RevisionHistoryDialog.h"
#include "tests/unit/dialogs/Archives.h"
#include "tests/unit/dialogs/InstalledScript.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char* const workfile = "C:\\src\\a.c";

// Keeps the dialog's own listing order, so a single comparison with the result checks both which
// revisions are listed and that the newest comes first.
std::vector<std::string> revisionsOf(const RevisionHistoryDialog& dialog) {
    std::vector<std::string> revisions;
    for (const auto& entry : dialog.getEntries()) revisions.push_back(entry.revision);
    return revisions;
}

}  // namespace

// Opening shows the newest description without selecting that entry. Compare therefore starts
// disabled, while its caption is already the one used for a single revision.
TEST(RevisionHistoryDialog, OpensWithTheNewestDescriptionNothingSelectedAndTheWorkfileInTheCaption) {
    RevisionHistoryDialog dialog(logfileInfo({{"1.3", "third"}, {"1.2", "second"}, {"1.1", "first"}}), workfile,
                                 nullptr);
    dialog.open();
    EXPECT_EQ(dialog.getCaption(), "Revision History for: C:\\src\\a.c");
    EXPECT_EQ(revisionsOf(dialog), (std::vector<std::string>{"1.3", "1.2", "1.1"}));
    EXPECT_TRUE(dialog.getSelection().empty());
    EXPECT_EQ(dialog.getDescription(), "third");
    EXPECT_FALSE(dialog.isCompareEnabled());
    EXPECT_STREQ(dialog.getCompareCaption(), "Compare to workfile");
}

// One selected revision enables Compare, sets the workfile caption and shows its description. Two
// enable it, set the revisions caption and empty the description. With none, or more than two,
// Compare is off and the caption and description stay as the previous selection left them.
TEST(RevisionHistoryDialog, TheSelectionDecidesTheButtonAndTheDescription) {
    RevisionHistoryDialog dialog(logfileInfo({{"1.4", "d4"}, {"1.3", "d3"}, {"1.2", "d2"}, {"1.1", "d1"}}), workfile,
                                 nullptr);
    dialog.open();
    struct Step {
        // Zero-based positions in the listed order, newest first: 0 is revision 1.4 and 2 is
        // revision 1.2, hence "d2" in the first row.
        std::vector<std::size_t> selection;
        bool enabled;
        const char* caption;
        const char* description;
    } steps[] = {
        {{2}, true, "Compare to workfile", "d2"},
        {{0, 2}, true, "Compare revisions", ""},
        {{1}, true, "Compare to workfile", "d3"},
        {{0, 1, 3}, false, "Compare to workfile", "d3"},  // three: off, the last description stays
        {{}, false, "Compare to workfile", "d3"},
        {{3, 1}, true, "Compare revisions", ""},
        {{0, 1, 2, 3}, false, "Compare revisions", ""},
        {{3}, true, "Compare to workfile", "d1"},
    };
    // The rows share one dialog and must run in this order. {0, 1, 3} follows {1} and so keeps
    // "d3" and the workfile caption, while {0, 1, 2, 3} follows {3, 1} and keeps the revisions
    // caption with an empty description.
    for (const Step& step : steps) {
        ASSERT_TRUE(dialog.select(step.selection));
        // The row index, printed on failure. It works only because the loop variable is a
        // reference into the array; a copy would have an unrelated address.
        EXPECT_EQ(dialog.isCompareEnabled(), step.enabled) << &step - steps;
        EXPECT_STREQ(dialog.getCompareCaption(), step.caption) << &step - steps;
        EXPECT_EQ(dialog.getDescription(), step.description) << &step - steps;
    }
    // Four entries take positions 0 to 3, so 4 is the first one out of range. The selection {3}
    // from the last row must survive the refusal.
    EXPECT_FALSE(dialog.select({4}));
    EXPECT_EQ(dialog.getSelection(), (std::vector<std::size_t>{3})) << "a position not listed changes nothing";
}

TEST(RevisionHistoryDialog, OneRevisionShowsItsDescriptionAndComparesOnlyOnceSelected) {
    RevisionHistoryDialog dialog(logfileInfo({{"1.1", "Initial revision."}}), workfile, nullptr);
    dialog.open();
    EXPECT_EQ(revisionsOf(dialog), (std::vector<std::string>{"1.1"}));
    EXPECT_EQ(dialog.getDescription(), "Initial revision.");
    EXPECT_FALSE(dialog.isCompareEnabled());
    dialog.select({0});
    EXPECT_TRUE(dialog.isCompareEnabled());

    // A default LogfileInfo has no entries, so there is no newest description to fall back on and
    // opening leaves the text empty.
    RevisionHistoryDialog empty(LogfileInfo{}, workfile, nullptr);
    empty.open();
    EXPECT_TRUE(empty.getEntries().empty());
    EXPECT_EQ(empty.getDescription(), "");
    EXPECT_FALSE(empty.isCompareEnabled());
}

TEST(RevisionHistoryDialog, DescriptionsShowAsOneLineWithABlankForEachLineBreak) {
    // A "\r\n" pair counts as one break, as does a lone "\r" or "\n". Breaks are neither merged
    // nor trimmed: "a\n\nb" gives two blanks and "a\r\nb\r\n" ends in one.
    struct Case {
        const char* description;
        const char* shown;
    } cases[] = {
        {"first line\nsecond line", "first line second line"},
        {"a\r\nb\r\n", "a b "},
        {"a\n\nb", "a  b"},
        {"a\rb", "a b"},
        {"no break", "no break"},
    };
    for (const Case& c : cases) {
        // The text under test belongs to the older revision because the newest description shows
        // at opening anyway. If select did nothing, "other" would appear and the test would fail.
        RevisionHistoryDialog dialog(logfileInfo({{"1.2", "other"}, {"1.1", c.description}}), workfile, nullptr);
        dialog.open();
        dialog.select({1});
        EXPECT_EQ(dialog.getDescription(), c.shown) << c.description;
    }
}

TEST(RevisionHistoryDialog, CompareTakesTheSelectedRevisionsTheNewerFirst) {
    std::vector<CompareRevisions> calls;
    RevisionHistoryDialog dialog(logfileInfo({{"1.3", ""}, {"1.2", ""}, {"1.1", ""}}), workfile,
                                 [&](const CompareRevisions& revisions) { calls.push_back(revisions); });
    dialog.open();
    EXPECT_FALSE(dialog.pressCompare()) << "nothing selected";
    // An empty second name goes with a single selection, the compare to the workfile. The order of
    // picking does not matter: {2, 0} still gives 1.3 first and 1.1 second.
    struct Case {
        std::vector<std::size_t> selection;
        const char* first;
        const char* second;
    } cases[] = {{{1}, "1.2", ""}, {{2, 0}, "1.3", "1.1"}, {{1, 2}, "1.2", "1.1"}, {{2}, "1.1", ""}};
    for (const Case& c : cases) {
        dialog.select(c.selection);
        ASSERT_TRUE(dialog.pressCompare());
        // Guards the back() calls below, which are undefined on an empty vector.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().workfileName, workfile);
        EXPECT_EQ(calls.back().firstRevision, c.first);
        EXPECT_EQ(calls.back().secondRevision, c.second);
    }
    // Three revisions disable the button, so the press is refused and the callback does not run.
    // The count stays at four, one for each row above.
    dialog.select({0, 1, 2});
    EXPECT_FALSE(dialog.pressCompare());
    EXPECT_EQ(calls.size(), 4u);
}

TEST(RevisionHistoryDialog, ShowsOnTheInstalledFrontEndWhichComparesAsAnswered) {
    std::vector<std::string> compared;
    InstalledScript installed;
    // Queued before doModal, which plays the three selections in turn. The script names revisions
    // instead of positions. "9.9" is not listed and yields no compare, so three selections leave
    // two results.
    installed.frontEnd->history.add({{{"1.2"}, {"1.1", "1.3"}, {"9.9"}}});
    RevisionHistoryDialog dialog(
        logfileInfo({{"1.3", "c"}, {"1.2", "b"}, {"1.1", "a"}}), workfile,
        [&](const CompareRevisions& r) { compared.push_back(r.firstRevision + "/" + r.secondRevision); });
    dialog.doModal();
    EXPECT_EQ(compared, (std::vector<std::string>{"1.2/", "1.3/1.1"}));
    ASSERT_EQ(installed.frontEnd->history.seen().size(), 1u);
    // The recorded dialog shows the state at opening, "c" of revision 1.3, and not what the later
    // selections made of it.
    EXPECT_EQ(installed.frontEnd->history.seen()[0].getDescription(), "c");
}

TEST(AttributesDialog, ChecksTheBoxOfEachAttributeAndComputeDeltaWhenItsBitIsClear) {
    // Bit 0x0200 works in reverse: box 1015 is checked while it is clear. 0x0224 is 0x0200 +
    // 0x0020 + 0x0004, which checks 1011 and 1009 and leaves 1015 unchecked. Ids do not follow bit
    // order throughout: 0x0010 is 1012 but 0x0020 is 1011.
    struct Case {
        std::int32_t word;
        std::vector<int> checked;  // control ids
    } cases[] = {
        {0x0000, {1015}},
        {0x0224, {1009, 1011}},
        {0x0001, {1007, 1015}},
        {0x0002, {1008, 1015}},
        {0x0004, {1009, 1015}},
        {0x0008, {1010, 1015}},
        {0x0010, {1012, 1015}},
        {0x0020, {1011, 1015}},
        {0x0040, {1013, 1015}},
        {0x0080, {1014, 1015}},
        {0x0200, {}},
        {0x0500, {1015}},  // AUTOMERGE and LATESTREVONLY are not shown
        {0x02ff, {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014}},
    };
    for (const Case& c : cases) {
        AttributesDialog dialog(archiveRecord("a.c", "1.1", c.word));
        dialog.open();
        std::vector<int> checked;
        // isChecked takes an index into boxes. Translating it to a control id and sorting both
        // lists keeps the expectations independent of the order of that table.
        for (std::size_t i = 0; i < AttributesDialog::boxes.size(); ++i)
            if (dialog.isChecked(i)) checked.push_back(AttributesDialog::boxes[i].controlId);
        std::sort(checked.begin(), checked.end());
        std::vector<int> expected = c.checked;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(checked, expected) << std::hex << c.word;
    }
}

TEST(AttributesDialog, ShowsOnTheInstalledFrontEndWithTheShortWorkfileNameInItsCaption) {
    InstalledScript installed;
    AttributesDialog dialog(archiveRecord("Makefile", "1.1", 0x0224));
    dialog.doModal();
    ASSERT_EQ(installed.frontEnd->attributesSeen().size(), 1u);
    const AttributesDialog& seen = installed.frontEnd->attributesSeen()[0];
    EXPECT_EQ(seen.getCaption(), "ZARN Attributes for Makefile");
}
