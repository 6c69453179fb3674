// Arbitrary bytes as a workfile about to be checked in or hashed, and as a
// revision the server stores. The first byte chooses binary or text mode
// (bit 0), the keyword settings (bits 1-2: CR LF, LF, no line end, no
// Copyright text), the comment prefix (bits 3-4) and whether the revision's
// description is the content too (bit 5); the rest is the content.
// Contraction must never crash, never grow the content and keep a binary
// file's length exactly. A content that contraction leaves unchanged holds
// no expanded keyword, as a stored revision: expanding it and contracting
// the result gives it back.
#include "tests/unit/workfile/ArchiveFixture.h"

#include <cstdlib>

namespace {

const KeywordExpander& expanderFor(int choice) {
    static const KeywordExpander expanders[] = {
        KeywordExpander(usualKeywords()),
        KeywordExpander(usualKeywords("EOLSequence=\\n\n")),
        KeywordExpander(usualKeywords("EOLSequence=\n")),
        KeywordExpander(usualKeywords("Copyright=\n")),
    };
    return expanders[choice];
}

const char* const prefixes[] = {"// ", "// $Endlog", "# $Log: p $ ", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool utc = (useUtc(), true);
    (void)utc;
    if (size == 0) return 0;
    const bool binary = data[0] & 1;
    const KeywordExpander& expander = expanderFor((data[0] >> 1) & 3);
    std::span<const std::uint8_t> content(data + 1, size - 1);
    std::string comment;
    std::vector<std::uint8_t> contracted = expander.contractKeywords(content, comment, binary);
    if (binary ? contracted.size() != content.size() : contracted.size() > content.size()) std::abort();
    if (!std::equal(contracted.begin(), contracted.end(), content.begin(), content.end())) return 0;

    ArchiveSpec spec = trunkArchive();
    spec.attributeBits = binary ? 0x24 : 0x4;  // EXPANDKEYWORDS, and BINARYFILE
    spec.commentPrefix = prefixes[(data[0] >> 3) & 3];
    if (data[0] & 0x20) spec.revisions[0].description.assign(content.begin(), content.end());
    LogfileInfo info = receivedArchive(spec);
    ExpansionResult expanded =
        expander.expandKeywords({content, &info, 0, "main.c", "", "Proj", "src", "c:\\work\\proj\\src\\main.c"});
    if (!expanded.content) {
        if (expanded.failure != ExpansionResult::Failure::overBound) std::abort();
        return 0;
    }
    if (binary && expanded.content->size() != content.size()) std::abort();
    if (expander.contractKeywords(*expanded.content, comment, binary) != contracted) std::abort();
    return 0;
}
