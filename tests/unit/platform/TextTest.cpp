#include "platform/text.h"

#include <gtest/gtest.h>

using namespace platform::text;

// Code page 1252 bytes, written out: the Latin capitals fold to their small
// letters; signs and letters without a capital stay as they are.
TEST(LetterCase, FoldsTheCodePage1252Letters) {
    struct Case {
        unsigned char capital, small;
    } cases[] = {
        {'A', 'a'}, {'Z', 'z'}, {0xC4, 0xE4} /* Ä */, {0xC0, 0xE0}, {0xDE, 0xFE}, {0xD6, 0xF6},
        {0xD8, 0xF8}, {0x8A, 0x9A} /* Š */, {0x8C, 0x9C} /* Œ */, {0x8E, 0x9E} /* Ž */, {0x9F, 0xFF} /* Ÿ */,
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned char>(lowerCase(static_cast<char>(c.capital))), c.small) << int(c.capital);
    const unsigned char unchanged[] = {'a', '1', '\\', '[', '@', 0xD7 /* × */, 0xDF /* ß */, 0xE4, 0x80, 0x00};
    for (unsigned char same : unchanged)
        EXPECT_EQ(static_cast<unsigned char>(lowerCase(static_cast<char>(same))), same) << int(same);
}

TEST(LetterCase, ComparesTextsIgnoringIt) {
    EXPECT_TRUE(equalIgnoringCase("\xC4.c", "\xE4.C"));
    EXPECT_FALSE(equalIgnoringCase("\xC4.c", "A.c"));
    EXPECT_FALSE(equalIgnoringCase("ab", "abc"));
    EXPECT_TRUE(startsWithIgnoringCase("C:\\Work\\\xD6l\\x.c", "c:\\work\\\xF6L"));
    EXPECT_FALSE(startsWithIgnoringCase("c:\\wo", "c:\\work"));
    EXPECT_TRUE(lessIgnoringCase("alpha", "BETA"));
    EXPECT_FALSE(lessIgnoringCase("BETA", "alpha"));
    EXPECT_FALSE(lessIgnoringCase("Main", "main"));
    // Ordered by the small letters' bytes: 'Z' (z, 0x7A) before 'Ä' (ä, 0xE4).
    EXPECT_TRUE(lessIgnoringCase("Z", "\xC4"));
    EXPECT_EQ(lowerCase(std::string_view("Main.CPP\xC4")), "main.cpp\xE4");
}

TEST(LetterCase, RaisesTheCodePage1252Letters) {
    struct Case {
        unsigned char small, capital;
    } cases[] = {{'a', 'A'}, {'z', 'Z'}, {0xE4, 0xC4}, {0xFE, 0xDE}, {0x9A, 0x8A}, {0xFF, 0x9F}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned char>(upperCase(static_cast<char>(c.small))), c.capital) << int(c.small);
    const unsigned char unchanged[] = {'A', '1', '\\', 0xDF /* ß */, 0xF7 /* ÷ */, 0xB5 /* µ */, 0xC4};
    for (unsigned char same : unchanged)
        EXPECT_EQ(static_cast<unsigned char>(upperCase(static_cast<char>(same))), same) << int(same);
}

TEST(CodePage, ConvertsUtf16ToCodePage1252) {
    struct Case {
        std::string utf16le, ansi;
    } cases[] = {
        {std::string("a\0\xC4\0", 4), "a\xC4"},                 // Ä
        {std::string("\xAC\x20\x61\x01", 4), "\x80\x9A"},       // € and š, placed in 0x80-0x9F
        {std::string("\x2D\x4E" "b\0", 4), "?b"},               // a CJK character has no byte
        {std::string("\x3D\xD8\x00\xDE" "c\0", 6), "?c"},       // one character in two surrogates
        {std::string("d\0e", 3), "d"},                          // the odd last byte is no unit
        {std::string(), std::string()},
    };
    for (const Case& c : cases) EXPECT_EQ(ansiFromUtf16le(c.utf16le), c.ansi) << c.ansi;
}
