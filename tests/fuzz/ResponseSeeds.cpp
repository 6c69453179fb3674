// Writes the seed corpus of response_fuzzer into the folder given: each
// sample response alone, and all of them as one stream.
#include "SampleMessages.h"

#include "SeedFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    std::vector<std::uint8_t> stream;
    int index = 0;
    for (const auto& response : sampleResponses()) {
        std::vector<std::uint8_t> bytes = encodeMessage(*response);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        std::string name = folder + "/" + std::to_string(response->getMessageType()) + "-" + std::to_string(index++);
        if (!writeSeed(name, bytes)) return 1;
    }
    return writeSeed(folder + "/all", stream) ? 0 : 1;
}
