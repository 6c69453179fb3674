// Writes the seed corpus of digest_store_fuzzer into the folder given: a
// store of a few entries, one of them with a long name, and one name with the
// Unicode tag.
#include "provider/workfile/DigestStoreFile.h"

#include "SeedFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    std::vector<DigestStoreEntry> entries = {
        {"C:\\work\\a.c", 1000000000, 3, false, std::vector<std::uint8_t>(20, 1)},
        {"C:\\work\\" + std::string(300, 'b') + ".c", 1000000001, 4, true, std::vector<std::uint8_t>(20, 2)},
        {"C:\\work\\short.c", 7, 8, false, std::vector<std::uint8_t>(19, 3)},
    };
    std::string unicode = std::string("\x01\0\0\0\x01\0\0\0\xFF\xFE\xFF\x02\xC4\0b\0", 16) + std::string(8, '\0') +
                          '\x01' + std::string("\x14\0\0\0", 4) + std::string(20, '\x05');
    return writeSeed(folder + "/store", encodeDigestStore(entries)) && writeSeed(folder + "/unicode", unicode) ? 0 : 1;
}
