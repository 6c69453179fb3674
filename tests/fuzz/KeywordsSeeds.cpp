// Writes the seed corpus of keywords_fuzzer into the folder given: expanded
// fields of every kind, a log block, a comment, in text and binary mode.
#include "SeedFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::string text =
        "$Author: dev1 $ $Copyright \xA9 2003 Acme $ $Date: Monday, March 3, 2003 4:05:09 PM $\r\n"
        "$Filename: C:\\a.c $ $FilePath: src/a.c $ $Header: a.c Revision:1.4 x ann $ $HeaderPath: y $\r\n"
        "$Log5: REMOTE//P//src/a.c $\r\n// \r\n//   Module.\r\n// \r\n// Revision 1.4 Author: dev1 Date: x\r\n"
        "//   Fixed.\r\n// \r\n// $Endlog$\r\n$Logfile: REMOTE//P//src/a.c $ $Owner: ann $ $Revision: 1.4 $\r\n"
        "$Version: V1 $ $Label: V1 $ $Project: P $ $VER: a V1 $ $Comment: note $\n$Revision: 1.2\n $";
    constexpr char fields[] = "\x01\x00$Revision: 1.12  $\x00$Author:   $\xff$Copyright     $";
    const std::string binary(fields, sizeof fields - 1);
    int index = 0;
    for (const std::string* content : {&text, &binary}) {
        for (char flags : {'\0', '\1', '\2', '\3'}) {
            std::string path = std::string(argv[1]) + "/seed-" + std::to_string(index++);
            if (!writeSeed(path, flags + *content)) return 1;
        }
    }
    return 0;
}
