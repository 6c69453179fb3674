// Writes the seed corpus of response_fuzzer into the folder given: each
// sample response alone, and all of them as one stream.
#include "SampleMessages.h"

#include <cstdio>
#include <string>

namespace {

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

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
        if (!writeFile(name, bytes)) return 1;
    }
    return writeFile(folder + "/all", stream) ? 0 : 1;
}
