#include "tests/unit/workfile/ArchiveFixture.h"

#include <gtest/gtest.h>

namespace {

// Check-in time of the fixture's revision 1.4 as the expander prints it in UTC: the day and the
// hour have no leading zero, minutes and seconds keep two digits.
const std::string date = "Monday, March 3, 2003 4:05:09 PM";

// gtest builds a new fixture for each test, so a test may change the expansion freely without
// disturbing the next one.
class Keywords : public ::testing::Test {
protected:
    // The expected dates are written in UTC. The zone has to be set before a test body formats a
    // check-in time, or the machine's own zone would shift them.
    void SetUp() override { useUtc(); }

    KeywordExpander expander{usualKeywords()};
    Expansion expansion;
};

struct Row {
    std::string content, expanded;
};

// run gives an optional, and an empty optional equals no string, not even an empty one. A row that
// expects "" therefore still demands a successful expansion. The unexpanded content is printed on
// a mismatch to tell the rows apart.
void expectRows(const KeywordExpander& expander, const Expansion& expansion, const std::vector<Row>& rows) {
    for (const Row& row : rows) EXPECT_EQ(expansion.run(expander, row.content), row.expanded) << row.content;
}

// Revision 1.4 of Proj/src/main.c, checked in by dev1 on March 3rd, 2003.
TEST_F(Keywords, EveryKeywordInTextMode) {
    // Author is whoever checked the revision in, while Owner and the end of both Header forms give
    // the archive's owner. In "$$Revision$" the first marker begins no keyword, so it is kept and
    // the second one opens the field; in "$Revision$$Author$" each keyword has both of its own
    // markers.
    expectRows(expander, expansion,
               {
                   {"x $Author$ y", "x $Author: dev1 $ y"},
                   {"$Date$", "$Date: " + date + " $"},
                   {"$Filename$", "$Filename: C:\\work\\proj\\src\\main.c $"},
                   {"$FilePath$", "$FilePath: src/main.c $"},
                   {"$Header$", "$Header: main.c Revision:1.4 " + date + " ann $"},
                   {"$HeaderPath$", "$HeaderPath: src/main.c Revision:1.4 " + date + " ann $"},
                   {"$Logfile$", "$Logfile: REMOTE//Proj//src/main.c $"},
                   {"$Owner$", "$Owner: ann $"},
                   {"$Revision$", "$Revision: 1.4 $"},
                   {"$Version$", "$Version: <none> $"},
                   {"$Label$", "$Label: <none> $"},
                   {"$Project$", "$Project: Proj $"},
                   {"$VER$", "$VER: main <none> $"},
                   {"$Copyright$", "$Copyright \xA9 1999-2003 Acme Corp. $"},
                   {"$Revision$$Author$", "$Revision: 1.4 $$Author: dev1 $"},
                   {"$$Revision$", "$$Revision: 1.4 $"},
                   // Not contracted keywords: left as they are.
                   {"$Revision: 1.3 $", "$Revision: 1.3 $"},
                   {"$Comment$ $Unknown$ $Revision", "$Comment$ $Unknown$ $Revision"},
                   {"", ""},
               });
}

TEST_F(Keywords, ValuesFollowTheirSources) {
    // With no appended path Logfile still puts its separator before the name, "REMOTE//Tools//" +
    // "" + "/main.c", hence the three slashes. FilePath drops the separator instead and gives the
    // bare name.
    expansion.appendedPath = "";
    expansion.projectName = "Tools";
    expansion.spec.owner = "joe";
    // A creator is a zero-based index into the archive's authors dev1, dev2, dev3, so 2 prints
    // dev3.
    expansion.spec.revisions[0].creator = 2;
    expectRows(expander, expansion,
               {
                   {"$Logfile$", "$Logfile: REMOTE//Tools///main.c $"},  // three slashes
                   {"$FilePath$", "$FilePath: main.c $"},
                   {"$Project$ $Owner$ $Author$", "$Project: Tools $ $Owner: joe $ $Author: dev3 $"},
               });
    // VER prints the name without its extension, main for main.c. A dot in first place starts no
    // extension, so this name stays whole instead of becoming empty.
    expansion.shortWorkfileName = ".profile";
    expansion.workfileName = "\\\\srv\\home\\.profile";  // a backslash first stays
    expectRows(expander, expansion,
               {
                   {"$VER$", "$VER: .profile <none> $"},
                   {"$Filename$", "$Filename: \\\\srv\\home\\.profile $"},
               });
}

TEST_F(Keywords, PathsTakeTheUnixSeparatorWhenAskedTo) {
    KeywordExpander slashes(usualKeywords("UseUnixPathSeparator=yes\n"));
    // The backslash inside the appended path has to turn as well, not just the separators that the
    // expander adds itself.
    expansion.appendedPath = "src\\util";
    expectRows(slashes, expansion,
               {
                   {"$Filename$", "$Filename: C:/work/proj/src/main.c $"},
                   {"$FilePath$", "$FilePath: src/util/main.c $"},
                   {"$Logfile$", "$Logfile: REMOTE//Proj//src/util/main.c $"},
               });
}

// "%#d" and "%#I": no leading zeros, as on Windows; midnight is 12 AM.
TEST_F(Keywords, DatesDropLeadingZeros) {
    expansion.spec.revisions[0].checkIn = 1704585784;  // 2024-01-07 00:03:04
    EXPECT_EQ(expansion.run(expander, "$Date$"), "$Date: Sunday, January 7, 2024 12:03:04 AM $");
    // Twelve hours turn 00:03:04 into 12:03:04, the same digits as before, so AM or PM alone tells
    // midnight from noon here. The three days move Sunday the 7th to Wednesday the 10th.
    expansion.spec.revisions[0].checkIn = 1704585784 + 12 * 3600 + 3 * day;  // Wednesday noon
    EXPECT_EQ(expansion.run(expander, "$Date$"), "$Date: Wednesday, January 10, 2024 12:03:04 PM $");
}

// A field keeps its width: a blank and the marker end it, the value is cut
// to the room left, and a field with no room for the layout stays as it is.
TEST_F(Keywords, BinaryFieldsAreRewrittenInPlace) {
    expansion.spec.attributeBits = 0x24;  // EXPANDKEYWORDS, BINARYFILE
    // Four characters, one more than the old 1.3, to show both filling and cutting. "1.3   $" has
    // six places after the colon's blank: 1.12 and two blanks. "1.3 $" has four, of which the last
    // must stay blank, so 1.12 is cut to 1.1.
    expansion.spec.revisions[0].number = "1.12";
    expectRows(expander, expansion,
               {
                   {"$Revision: 1.3   $", "$Revision: 1.12  $"},
                   {"$Revision: 1.3 $", "$Revision: 1.1 $"},
                   {"$Revision:  $", "$Revision:  $"},
                   {"$Revision: $", "$Revision: $"},
                   {"$Revision:$", "$Revision:$"},
                   {"$Revision$ $Revision: x\n $", "$Revision$ $Revision: x\n $"},
                   {"\x01$Author:         $\x02", "\x01$Author: dev1    $\x02"},
                   {"$Copyright                         $", "$Copyright \xA9 1999-2003 Acme Corp.  $"},
                   {"$Copyright       $", "$Copyright \xA9 199 $"},
                   {"$Log: old $\r\n// $Endlog$", "$Log: old $\r\n// $Endlog$"},
               });
}

TEST_F(Keywords, LabelsOfTheRevision) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> labels;
        std::string requested;
        bool fallback;
        std::string revision, label;
    } cases[] = {
        {{{"REL_1", "1.4"}, {"BETA", "1.3"}}, "", false, "1.4", "REL_1"},
        {{{"BETA", "1.3"}, {"REL_1", "1.4"}, {"FINAL", "1.4"}}, "", false, "1.4", "<multiple>"},
        {{{"REL_1", "1.4"}, {"FINAL", "1.4"}}, "FINAL", false, "1.4", "FINAL"},
        {{{"BETA", "1.3"}}, "BETA", false, "1.4", "BETA"},  // any label of the archive
        {{{"REL_1", "1.4"}}, "NOPE", false, "1.4", "<none>"},
        {{{"BRANCH", "1.2.1"}}, "", true, "1.2.1.3", "BRANCH"},  // the branch's label
        {{{"BRANCH", "1.2.1"}}, "", false, "1.2.1.3", "<none>"},
        {{{"V1", "1"}}, "", true, "1.4", "V1"},
    };
    for (const Case& c : cases) {
        expansion.spec.labels = c.labels;
        expansion.requestedLabel = c.requested;
        expansion.spec.revisions[0].number = c.revision;
        expansion.spec.revisions[0].labelFallback = c.fallback;
        // All three keywords must agree on the label, so one string checks them together.
        EXPECT_EQ(expansion.run(expander, "$Label$|$Version$|$VER$"),
                  "$Label: " + c.label + " $|$Version: " + c.label + " $|$VER: main " + c.label + " $")
            << c.revision << " " << c.requested;
    }
}

// A branch revision counts the years of its line of descent only.
TEST_F(Keywords, CopyrightYearsOnTrunkAndBranch) {
    // Newest trunk revision first, each branch placed before the revision it leaves from. The
    // years are chosen so that a wrongly counted revision shows: 1990 on branch 1.2.2 would lower
    // the first year for any of the cases below.
    expansion.spec.revisions = {
        {"1.3", 0, inYear(2005)},     {"1.2.2.1", 0, inYear(1990)}, {"1.2.1.5", 0, inYear(2004)},
        {"1.2.1.4", 0, inYear(2001)}, {"1.2.1.1", 0, inYear(2000)}, {"1.2", 0, inYear(1999)},
        {"1.1", 0, inYear(1998)},
    };
    struct Case {
        int index;
        std::string years;
    } cases[] = {{0, "1998-2005"}, {3, "1998-2001"}, {4, "1998-2000"}, {5, "1998-1999"}};
    for (const Case& c : cases) {
        expansion.revisionIndex = c.index;
        EXPECT_EQ(expansion.run(expander, "$Copyright$"), "$Copyright \xA9 " + c.years + " Acme Corp. $") << c.index;
    }
    // When the first and last year are the same, a single year is printed and not "2003-2003".
    expansion.spec.revisions = {{"1.1", 0, inYear(2003)}};
    expansion.revisionIndex = 0;
    EXPECT_EQ(expansion.run(expander, "$Copyright$"), "$Copyright \xA9 2003 Acme Corp. $");
}

TEST(LineOfDescent, AncestorsOnTheTrunkAndOnEveryBranchLevel) {
    struct Case {
        const char* revision;
        const char* branch;
        bool passes;
    } cases[] = {
        {"1.1", "1.2.1.4", true},          {"1.2", "1.2.1.4", true},
        {"1.2.1.1", "1.2.1.4", true},      {"1.2.1.4", "1.2.1.4", true},
        {"1.3", "1.2.1.4", false},         {"1.2.2.1", "1.2.1.4", false},
        {"1.2.1.5", "1.2.1.4", false},     {"2.1", "1.2.1.4", false},
        {"1.2.1.1", "1.2.1.4.1.1", true},  {"1.2.1.3", "1.2.1.4.1.1", true},
        {"1.2.1.4", "1.2.1.4.1.1", true},  {"1.2", "1.2.1.4.1.1", true},
        {"1.1.1.4", "1.2.1.4.1.1", false}, {"1.2.1.5", "1.2.1.4.1.1", false},
        {"1.2.1.4.1.2", "1.2.1.4.1.1", false}, {"1.2.1.4.2.1", "1.2.1.4.1.1", false},
        {"1.2.1.4.1.1.1.1", "1.2.1.4.1.1", false}, {"1.4", "1.4", true},
        {"1.3", "1.4", true},              {"1.5", "1.4", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inLineOfDescent(descriptor(c.revision), descriptor(c.branch)), c.passes)
            << c.revision << " for " << c.branch;
}

// Revision 1.2, its predecessor 1.1, with '// ' and CR LF.
TEST_F(Keywords, TheLogBlockLayout) {
    // The line feed inside the first description must come out as a blank, since descriptions are
    // joined into running text before they are wrapped.
    expansion.spec.revisions = {{"1.2", 1, 1704585784, "Fixed the parser.\nAdded tests."},
                                {"1.1", 0, march3rd2003, "Initial revision."}};
    // The keyword's own line gets no prefix, while the lines added below it do. The block ends at
    // $Endlog$, with a single line end between it and the text that followed the keyword.
    EXPECT_EQ(expansion.run(expander, "a\r\n$Log$\r\nb"),
              "a\r\n"
              "$Log: REMOTE//Proj//src/main.c $\r\n"
              "// \r\n"
              "//   Main program.\r\n"
              "// \r\n"
              "// Revision 1.2 Author: dev2 Date: Sunday, January 7, 2024 12:03:04 AM\r\n"
              "//   Fixed the parser. Added tests.\r\n"
              "// \r\n"
              "// Revision 1.1 Author: dev1 Date: " +
                  date +
                  "\r\n"
                  "//   Initial revision.\r\n"
                  "// \r\n"
                  "// $Endlog$\r\n"
                  "b");
}

// Lists the revision numbers of a log block in their order. Each number starts 12 characters after
// the match, the length of "// Revision ", and runs to the next blank. An empty block gives an
// empty list.
std::vector<std::string> entries(const std::string& block) {
    std::vector<std::string> revisions;
    for (std::size_t at = block.find("// Revision "); at != std::string::npos; at = block.find("// Revision ", at + 1))
        revisions.push_back(block.substr(at + 12, block.find(' ', at + 12) - at - 12));
    return revisions;
}

TEST_F(Keywords, TheLogCountLimitsTheEntries) {
    expansion.spec.revisions.pop_back();  // 1.4, 1.3, 1.2 remain
    // The digits after Log are a limit: 5 lists the three revisions there are, 0 lists none. The
    // header repeats the keyword as written, so Log0002 keeps its zeros although it counts as 2.
    struct Case {
        std::string keyword, header;
        std::vector<std::string> revisions;
    } cases[] = {
        {"$Log$", "$Log: ", {"1.4", "1.3", "1.2"}},
        {"$Log5$", "$Log5: ", {"1.4", "1.3", "1.2"}},
        {"$Log2$", "$Log2: ", {"1.4", "1.3"}},
        {"$Log0$", "$Log0: ", {}},
        {"$Log0002$", "$Log0002: ", {"1.4", "1.3"}},
    };
    for (const Case& c : cases) {
        std::string block = expansion.run(expander, c.keyword).value_or("");
        // A failed expansion was turned into "", which has no entries either. For $Log0$ this
        // header check is what tells the two apart.
        EXPECT_EQ(block.substr(0, c.header.size()), c.header) << c.keyword;
        EXPECT_EQ(entries(block), c.revisions) << c.keyword;
    }
    // Not a count: five digits, or none before a letter.
    expectRows(expander, expansion, {{"$Log10000$", "$Log10000$"}, {"$Logx$", "$Logx$"}});
}

// A trunk revision lists itself and the older trunk revisions; a branch
// revision its line of descent.
TEST_F(Keywords, TheLogEntriesFollowTheLineOfTheRevision) {
    expansion.spec.revisions = {{"1.3"}, {"1.2.2.1"}, {"1.2.1.2"}, {"1.2.1.1"}, {"1.2"}, {"1.1"}};
    expansion.revisionIndex = 4;
    EXPECT_EQ(entries(expansion.run(expander, "$Log$").value_or("")), (std::vector<std::string>{"1.2", "1.1"}));
    expansion.revisionIndex = 2;
    EXPECT_EQ(entries(expansion.run(expander, "$Log$").value_or("")),
              (std::vector<std::string>{"1.2.1.2", "1.2.1.1", "1.2", "1.1"}));
}

TEST(WordWrap, BreaksAtTheBlankBeforeALineGrowsPastTheColumn) {
    KeywordExpander narrow(usualKeywords("WordWrapColumn=10\n"));
    // "aaaa bbbb" takes 9 characters and "cccc" would bring it to 14, past column 10. The blank at
    // the break is dropped. The parentheses keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(narrow.wrapLines("aaaa bbbb cccc dddd"), (std::vector<std::string>{"aaaa bbbb", "cccc dddd"}));
    EXPECT_EQ(narrow.wrapLines("line\nfeed"), std::vector<std::string>{"line feed"});
    EXPECT_EQ(narrow.wrapLines(""), std::vector<std::string>{});
    KeywordExpander usual(usualKeywords());
    // A word without a blank has no place to break, so it stays on one line however long it is.
    std::string word(200, 'w');
    EXPECT_EQ(usual.wrapLines(word), std::vector<std::string>{word});
    std::string words;
    // Each word takes 6 characters with its blank, 120 in all. Thirteen words without the last
    // blank make 13 * 6 - 1 = 77, the length expected of the first line; the other seven fill the
    // second, and the blank at the end starts no third.
    for (int i = 0; i < 20; ++i) words += "word" + std::to_string(i % 10) + " ";
    auto lines = usual.wrapLines(words);
    ASSERT_EQ(lines.size(), 2u);
    // The blank at 83 met a line of 83 characters: the break went to the blank before it.
    EXPECT_EQ(lines[0].size(), 77u);
}

TEST_F(Keywords, NoValueNoExpansion) {
    LogfileInfo info = receivedArchive(expansion.spec);
    Bytes content = bytes("$Revision$");
    auto expand = [&](const LogfileInfo* archive, int index) {
        return expander.expandKeywords({content, archive, index, "main.c", "", "Proj", "src", "c:\\main.c"}).content;
    };
    // The archive has four revisions, so 3 is the last valid index. An index on either side of the
    // range, or no archive at all, gives no content rather than unexpanded content.
    EXPECT_TRUE(expand(&info, 3));
    EXPECT_FALSE(expand(&info, 4));
    EXPECT_FALSE(expand(&info, -1));
    EXPECT_FALSE(expand(nullptr, 0));

    // Revision 1.3 now has an author index past the end of the list. That matters when its author
    // is needed: expanding 1.4 still works, but one missing value makes the whole expansion fail,
    // not just the keyword concerned.
    expansion.spec.revisions[1].creator = 3;  // beyond dev1,dev2,dev3
    EXPECT_EQ(expansion.run(expander, "$Author$ $Revision$"), "$Author: dev1 $ $Revision: 1.4 $");
    EXPECT_EQ(expansion.run(expander, "$Log$"), std::nullopt);  // its entry for 1.3 names no author
    expansion.revisionIndex = 1;
    EXPECT_EQ(expansion.run(expander, "$Author$"), std::nullopt);
}

// Without a properties file every keyword text is empty and the markers are
// byte 0: two adjacent markers are the first keyword, Author.
TEST_F(Keywords, EmptyKeywordTextsMatchAnEmptyName) {
    // The length 11 is given because the expected text holds a zero byte, at which a string built
    // from the bare literal would end. The bytes are a, $, the zero, a blank, dev1, a blank, $ and
    // b.
    KeywordExpander bare(KeywordProperties(PropertyFile("zarn.keywords.properties", "MarkerCharacter=$\r\n")));
    EXPECT_EQ(expansion.run(bare, "a$$b"), std::string("a$\0 dev1 $b", 11));
}

// A value never holds the marker or a line end: it would close the field
// early when it is contracted again.
TEST_F(Keywords, ValuesHoldNoMarkerAndNoLineEnd) {
    // Each forbidden character becomes one blank, so "d$" turns into "d " and the CR LF in the
    // owner into two blanks.
    expansion.workfileName = "\\\\srv\\d$\\main.c";
    expansion.spec.owner = "a\r\nb";
    expectRows(expander, expansion,
               {{"$Filename$", "$Filename: \\\\srv\\d \\main.c $"}, {"$Owner$", "$Owner: a  b $"}});
}

}  // namespace
