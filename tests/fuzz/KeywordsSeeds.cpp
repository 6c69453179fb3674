// Writes the seed corpus of keywords_fuzzer into the folder given: expanded
// fields of every kind, a log block, a comment, in text and binary mode, and
// stored texts whose round trip once lost text: blanks between keywords, a
// stray log header before a block, a comment prefix ending in the Endlog
// keyword, a Comment field sharing its marker with the next field.
#include "SeedFile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first byte of a seed (see the fuzz target): mode, settings, prefix.
constexpr char binary = 1, lineFeed = 2, noLineEnd = 4, noCopyright = 6, endlogPrefix = 8, describedByContent = 32;

struct Seed {
    std::string content;
    std::vector<char> flags;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::string expanded =
        "$Author: dev1 $ $Copyright \xA9 2003 Acme $ $Date: Monday, March 3, 2003 4:05:09 PM $\r\n"
        "$Filename: C:\\a.c $ $FilePath: src/a.c $ $Header: a.c Revision:1.4 x ann $ $HeaderPath: y $\r\n"
        "$Log5: REMOTE//P//src/a.c $\r\n// \r\n//   Module.\r\n// \r\n// Revision 1.4 Author: dev1 Date: x\r\n"
        "//   Fixed.\r\n// \r\n// $Endlog$\r\n$Logfile: REMOTE//P//src/a.c $ $Owner: ann $ $Revision: 1.4 $\r\n"
        "$Version: V1 $ $Label: V1 $ $Project: P $ $VER: a V1 $ $Comment: note $\n$Revision: 1.2\n $";
    constexpr char fields[] = "\x01\x00$Revision: 1.12  $\x00$Author:   $\xff$Copyright     $";
    const std::vector<char> modes = {0, binary, lineFeed, binary | lineFeed};
    const std::vector<char> settings = {0, lineFeed, noLineEnd, noCopyright, endlogPrefix | describedByContent};
    const std::vector<Seed> seeds = {
        {expanded, modes},
        {std::string(fields, sizeof fields - 1), modes},
        {"$Author$ $Date$", settings},
        {"a $Revision$ $Author$ b\nc $Date$ d\n", settings},
        {"$Log10000$ $Revision$ $ x $\r\n", settings},
        {"$Log::level = $x;\nint keep = 1;\n$Log$\n", settings},
        {"// see $Log: notes $ below\r\nint keep = 1;\r\n$Log$\r\n", settings},
        {"$Log: x $Log$\n$Log$\r\n// $Log: y $\r\n$Log2$\r\n", settings},
        {"$Log$\r\nend\r\n", {endlogPrefix, endlogPrefix | noLineEnd}},
        {"$Revision$\r\nFixes $Endlog$ and $Log: x $\r\n$Log$\r\n", {describedByContent, describedByContent | lineFeed}},
        {"$Revision$\r\n$Comment: fixed typo $\r\n", settings},
        {"$Comment:   $Author:   $ $Log: x $\r\n", {binary, binary | noLineEnd, binary | noCopyright}},
    };
    int index = 0;
    for (const Seed& seed : seeds) {
        for (char flags : seed.flags) {
            std::string path = std::string(argv[1]) + "/seed-" + std::to_string(index++);
            if (!writeSeed(path, flags + seed.content)) return 1;
        }
    }
    return 0;
}
