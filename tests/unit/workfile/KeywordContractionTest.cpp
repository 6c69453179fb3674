#include "tests/unit/workfile/ArchiveFixture.h"

#include <gtest/gtest.h>

namespace {

struct Contracted {
    std::string content;
    std::string comment;
};

Contracted contract(const KeywordExpander& expander, const std::string& content, bool binary = false,
                    std::string comment = "") {
    Bytes input = bytes(content);
    std::string out = text(expander.contractKeywords(input, comment, binary));
    return {out, comment};
}

class Contraction : public ::testing::Test {
protected:
    void SetUp() override { useUtc(); }
    KeywordExpander expander{usualKeywords()};
};

TEST_F(Contraction, ExpandedFieldsCollapse) {
    struct Row {
        std::string content, contracted;
    } rows[] = {
        {"$Revision: 1.2 $$Author: dev1 $", "$Revision$$Author$"},
        {"a $Date: Monday, March 3, 2003 4:05:09 PM $ b", "a $Date$ b"},
        {"$Filename: C:\\a.c $$FilePath: a.c $$Header: x $$HeaderPath: y $",
         "$Filename$$FilePath$$Header$$HeaderPath$"},
        {"$Logfile: REMOTE//P///a.c $ $Owner: ann $ $Version: V $ $Label: V $", "$Logfile$ $Owner$ $Version$ $Label$"},
        {"$Project: P $ $VER: a V $", "$Project$ $VER$"},
        {"$Copyright \xA9 2003 Acme Corp. $", "$Copyright$"},
        {"$Log: REMOTE//P//a.c $\r\n// \r\n// $Endlog$\r\nend", "$Log$\r\nend"},
        {"$Log12: x $\r\n//   $Revision: 1 $\r\n// $Endlog$", "$Log12$"},
        {"$$Revision: 1 $", "$$Revision$"},
        // Not expanded fields: no closing marker on the line, no terminator,
        // no later Endlog, five digits.
        {"$Revision: 1.2", "$Revision: 1.2"},
        {"$Revision: 1.2\n $", "$Revision: 1.2\n $"},
        {"$Revision: 1.2\r\n $", "$Revision: 1.2\r\n $"},
        {"$Revision 1.2 $", "$Revision 1.2 $"},
        {"$Log: x $\r\n// no end", "$Log: x $\r\n// no end"},
        {"$Log12345: x $\r\n// $Endlog$", "$Log12345: x $\r\n// $Endlog$"},
        {"$Revision$ $Endlog$", "$Revision$ $Endlog$"},
    };
    for (const Row& row : rows) EXPECT_EQ(contract(expander, row.content).content, row.contracted) << row.content;
}

// What a Comment field holds goes to the check-in comment, the blank
// before its marker included; the field itself goes.
TEST_F(Contraction, CommentsAreCollected) {
    Contracted one = contract(expander, "a$Comment: fixed typo $b");
    EXPECT_EQ(one.content, "ab");
    EXPECT_EQ(one.comment, "fixed typo ");
    Contracted two = contract(expander, "$Comment: fixed typo $\r\n$Comment: and more $", false, "Release");
    EXPECT_EQ(two.content, "\r\n");
    EXPECT_EQ(two.comment, "Release; fixed typo ; and more ");
    EXPECT_EQ(contract(expander, "$Comment:$").comment, "");
}

// A binary file keeps its length: each field is blanked over its own width.
TEST_F(Contraction, BinaryFieldsAreBlankedInPlace) {
    struct Row {
        std::string content, contracted;
    } rows[] = {
        {"\x01$Revision: 1.12  $\x02", "\x01$Revision:       $\x02"},
        {"$Author:$", "$Author:$"},
        {"$Copyright \xA9 2003 Acme $", "$Copyright             $"},
        {"$Log: x $\r\n// $Endlog$", "$Log: x $\r\n// $Endlog$"},
        {"$Revision$", "$Revision$"},
    };
    for (const Row& row : rows) EXPECT_EQ(contract(expander, row.content, true).content, row.contracted) << row.content;
    Contracted comment = contract(expander, "$Comment: binary note $", true);
    EXPECT_EQ(comment.content, "$Comment:" + std::string(13, ' ') + "$");  // 23 bytes, as before
    EXPECT_EQ(comment.comment, "binary note ");
}

// The round trip: contracting what expansion wrote gives back what was
// stored, and contracting a stored text (which holds no expanded keyword)
// changes nothing. Each row is run with CR LF, LF and no line end setting,
// with and without a Copyright keyword text (the demo's settings name none
// and no line end). A Comment field the user writes into the workfile is
// taken out again, its text going to the comment; a binary file keeps it
// blanked and keeps its length throughout.
TEST_F(Contraction, RoundTrips) {
    struct Row {
        const char* name;
        std::string stored;
        bool binary = false;
        std::string commentPrefix = "// ";
        std::string description = "Fourth.";
        std::string workfileName = "";  // main.c below the project's folder
        std::string commentText = "";  // of a Comment field added to the workfile
    } rows[] = {
        {"every keyword",
         "$Author$\r\n$Copyright$\r\n$Date$\r\n$Filename$\r\n$FilePath$\r\n$Header$\r\n$HeaderPath$\r\n$Log$\r\n"
         "$Logfile$\r\n$Owner$\r\n$Revision$\r\n$Version$\r\n$Label$\r\n$Project$\r\n$VER$\r\nend\r\n"},
        {"LF-only file", "$Log$\n$Revision$\n"},
        {"UNC path with a marker", "$Filename$ $Header$ $HeaderPath$", false, "// ", "Fourth.", "\\\\srv\\d$\\src\\main.c"},
        {"count 0", "$Log0$\r\nx"},
        {"count 5", "$Log5$\r\nx"},
        {"five digits are no count", "$Log10000$ $Revision$\r\nx"},
        {"unclosed keyword, later marker", "$Revision$\n$Author: unclosed\nlater $ end\n"},
        {"blank between two keywords", "$Author$ $Date$"},
        {"blanks between keywords on two lines", "a $Revision$ $Author$ b\nc $Date$ d\n"},
        {"adjacent keywords and a lone marker", "$Revision$$Author$ $ $$Date$"},
        {"stray log header before a block", "$Log::level = $x;\nint keep = 1;\n$Log$\n"},
        {"stray log header, CR LF", "// see $Log: notes $ below\r\nint keep = 1;\r\n$Log$\r\n"},
        {"stray log header closed by the block's marker", "$Log: x $Log$\n"},
        {"stray log header between two blocks", "$Log$\r\n// $Log: x $\r\n$Log2$\r\nend"},
        {"prefix ending in the Endlog keyword", "$Log$\r\nend\r\n", false, "// $Endlog"},
        {"prefix holding a log header", "$Log$\r\nend\r\n", false, "# $Log: p $ "},
        {"no prefix", "$Log$$Log$\r\n", false, ""},
        {"description with the Endlog sequence", "$Log$\r\ntail", false, "// ", "Fixes $Endlog$ parsing"},
        {"description ending in the Endlog keyword", "$Log$\r\ntail", false, "", "see $Endlog"},
        {"description with a log header", "$Log$\r\ntail", false, "// ", "see $Log: x $ here"},
        {"description with markers and line ends", "$Log$", false, "// ", "a $Log$ b\r\n$Revision: 2 $\n"},
        {"a Comment field", "$Revision$\r\nx\r\n", false, "// ", "Fourth.", "", "fixed typo"},
        {"binary fields of three widths", "\x01$Revision:$\x02$Revision:  $\x03$Revision:              $\x04", true},
        {"binary author and copyright", "$Author:      $ $Copyright                  $ $Date:                 $", true},
        {"binary unclosed field", "$Revision:   \n$\x7f $Author:    $", true},
        {"binary contracted keywords", "$Author$ $Date$ $Log$\r\n", true},
        {"binary Comment field", "$Revision:      $\r\n", true, "// ", "Fourth.", "", "binary note"},
        {"binary Comment field closed by the next field's marker", "$Comment:   $Author:   $", true},
    };
    for (const char* lineEnd : {"\\r\\n", "\\n", ""}) {
        for (const char* copyright : {"Copyright", ""}) {
            KeywordExpander configured(
                usualKeywords(std::string("EOLSequence=") + lineEnd + "\nCopyright=" + copyright + "\n"));
            for (const Row& row : rows) {
                const std::string what = std::string(row.name) + ", line end '" + lineEnd + "', Copyright '" +
                                         copyright + "'";
                EXPECT_EQ(contract(configured, row.stored, row.binary).content, row.stored) << what;
                Expansion expansion;
                expansion.spec.attributeBits = row.binary ? 0x24 : 0x4;  // EXPANDKEYWORDS, and BINARYFILE
                expansion.spec.commentPrefix = row.commentPrefix;
                expansion.spec.revisions[0].description = row.description;
                if (!row.workfileName.empty()) expansion.workfileName = row.workfileName;
                auto expanded = expansion.run(configured, row.stored);
                ASSERT_TRUE(expanded) << what;
                if (row.binary) {
                    EXPECT_EQ(expanded->size(), row.stored.size()) << what;
                }
                std::string field, kept;  // the Comment field, and what contraction leaves of it
                if (!row.commentText.empty()) {
                    field = "$Comment: " + row.commentText + " $";
                    if (row.binary) kept = "$Comment:" + std::string(field.size() - 10, ' ') + "$";
                }
                Contracted contracted = contract(configured, *expanded + field, row.binary);
                EXPECT_EQ(contracted.content, row.stored + kept) << what;
                EXPECT_EQ(contracted.comment, row.commentText.empty() ? "" : row.commentText + " ") << what;
            }
        }
    }
}

}  // namespace
