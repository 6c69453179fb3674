// Arbitrary bytes as a workfile about to be checked in or hashed: the first
// byte chooses binary or text mode and the line end setting, the rest is the
// content. Contraction must never crash, never grow the content, and keep a
// binary file's length exactly.
#include "provider/workfile/KeywordExpander.h"

#include <cstdlib>

namespace {

KeywordProperties settings(const char* lineEnd) {
    std::string lines = std::string("MarkerCharacter=$\r\nTerminatorMarker=:\r\nEOLSequence=") + lineEnd + "\r\n";
    for (const char* keyword : {"Author", "Comment", "Copyright", "Date", "Filename", "FilePath", "Header", "Revision",
                                "HeaderPath", "Log", "Logfile", "Owner", "Version", "Label", "Project", "VER",
                                "Endlog"})
        lines += std::string(keyword) + "=" + keyword + "\r\n";
    return KeywordProperties(PropertyFile("zarn.keywords.properties", lines));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const KeywordExpander crLf(settings("\\r\\n"));
    static const KeywordExpander lineFeed(settings("\\n"));
    if (size == 0) return 0;
    bool binary = data[0] & 1;
    const KeywordExpander& expander = data[0] & 2 ? lineFeed : crLf;
    std::span<const std::uint8_t> content(data + 1, size - 1);
    std::string comment;
    std::vector<std::uint8_t> contracted = expander.contractKeywords(content, comment, binary);
    if (binary ? contracted.size() != content.size() : contracted.size() > content.size()) std::abort();
    return 0;
}
