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

// Expanding and contracting again gives the content back, for every keyword
// and for the faults that once broke the round trip; a binary file keeps
// its length through both.
TEST_F(Contraction, ExpansionThenContractionGivesTheContentBack) {
    constexpr std::int16_t text = 0x4, binary = 0x24;  // EXPANDKEYWORDS, and BINARYFILE
    const std::string mainC = "c:\\work\\proj\\src\\main.c";
    struct Row {
        const char* name;
        std::string content;
        std::int16_t attributes;
        std::string settings;  // further keyword settings
        std::string workfileName;
        std::string description;
    } rows[] = {
        {"every keyword",
         "$Author$\r\n$Copyright$\r\n$Date$\r\n$Filename$\r\n$FilePath$\r\n$Header$\r\n$HeaderPath$\r\n$Log$\r\n"
         "$Logfile$\r\n$Owner$\r\n$Revision$\r\n$Version$\r\n$Label$\r\n$Project$\r\n$VER$\r\nend\r\n",
         text, "", mainC, "Fourth."},
        {"line feed setting", "$Log$\n$Revision$\n", text, "EOLSequence=\\n\n", mainC, "Fourth."},
        {"UNC path with a marker", "$Filename$ $Header$ $HeaderPath$", text, "", "\\\\srv\\d$\\src\\main.c", "Fourth."},
        {"count 0", "$Log0$\r\nx", text, "", mainC, "Fourth."},
        {"count 5", "$Log5$\r\nx", text, "", mainC, "Fourth."},
        {"count 10000", "$Log10000$ $Revision$\r\nx", text, "", mainC, "Fourth."},
        {"LF-only file, unclosed keyword, later marker", "$Revision$\n$Author: unclosed\nlater $ end\n", text, "",
         mainC, "Fourth."},
        {"description with the Endlog sequence", "$Log$\r\ntail", text, "", mainC, "Fixes $Endlog$ parsing"},
        {"description with markers and line ends", "$Log$", text, "", mainC, "a $Log$ b\r\n$Revision: 2 $\n"},
        {"binary fields of three widths", "\x01$Revision:$\x02$Revision:  $\x03$Revision:              $\x04",
         binary, "", mainC, "Fourth."},
        {"binary author and copyright", "$Author:      $ $Copyright                  $ $Date:                 $",
         binary, "", mainC, "Fourth."},
        {"binary unclosed field", "$Revision:   \n$ \x7f $Author:    $", binary, "", mainC, "Fourth."},
    };
    for (const Row& row : rows) {
        KeywordExpander configured(usualKeywords(row.settings));
        Expansion expansion;
        expansion.spec.attributeBits = row.attributes;
        expansion.spec.revisions[0].description = row.description;
        expansion.workfileName = row.workfileName;
        auto expanded = expansion.run(configured, row.content);
        ASSERT_TRUE(expanded) << row.name;
        EXPECT_NE(*expanded, row.content) << row.name;
        bool inPlace = row.attributes == binary;
        if (inPlace) {
            EXPECT_EQ(expanded->size(), row.content.size()) << row.name;
        }
        EXPECT_EQ(contract(configured, *expanded, inPlace).content, row.content) << row.name;
    }
}

}  // namespace
