// Whether a workfile differs from its archive's tip revision, decided from
// digests, and from the revision itself when the options leave some
// differences out; the compare tool or a message box shows it when asked.
#include "platform/files.h"
#include "platform/text.h"
#include "provider/TextException.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/entry/EntryPoint.h"
#include "provider/entry/VisualCompareLauncher.h"

namespace {

constexpr LONG ignoredDifferences = SCC_DIFF_IGNORECASE | SCC_DIFF_IGNORESPACE;

// Whether the texts differ in more than the options leave out: letter case,
// and blanks, tabs and the other white space within lines (a line end still
// counts, a carriage return before it does not).
bool differ(std::string_view a, std::string_view b, LONG options) {
    bool ignoreCase = options & SCC_DIFF_IGNORECASE;
    bool ignoreSpace = options & SCC_DIFF_IGNORESPACE;
    auto ignored = [&](char c) {
        return ignoreSpace && (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f');
    };
    auto folded = [&](char c) { return ignoreCase ? platform::text::lowerCase(c) : c; };
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && ignored(a[i])) ++i;
        while (j < b.size() && ignored(b[j])) ++j;
        if (i == a.size() || j == b.size()) return i != a.size() || j != b.size();
        if (folded(a[i++]) != folded(b[j++])) return true;
    }
}

// A file's content as its digest sees it: with its keywords contracted
// when the archive keeps them.
std::string comparedContent(const KeywordExpander& expander, const std::string& fileName, KeywordMode mode) {
    auto content = platform::files::readFile(fileName);
    if (!content) throw TextException(formatText("File read error for file: '%s'", fileName.c_str()));
    if (mode == KeywordMode::None) return *content;
    std::string discarded;
    auto contracted = expander.contractKeywords(
        std::span(reinterpret_cast<const std::uint8_t*>(content->data()), content->size()), discarded,
        mode == KeywordMode::Binary);
    return std::string(contracted.begin(), contracted.end());
}

}  // namespace

// A failure is -15: answering "no difference" would hide a change.
SCCRTN SCCAPI SccDiff(void*, HWND, LPCSTR lpFileName, LONG fOptions, void*) {
    return runEntryPoint("SccDiff", [&](ProviderApp& app) -> SCCRTN {
        Workfile file = app.resolveWorkfile(lpFileName);
        if (!file.record) return SCC_OK;
        auto workfile = platform::files::status(file.name);
        if (!workfile || workfile->isDirectory) return SCC_E_FILENOTEXIST;
        const SkinnyLogfileInfo& summary = file.record->getSummary();
        KeywordMode mode = keywordMode(file.record->getAttributes());
        auto digest = app.getDigestManager().getDigest(file.name, mode, workfile);
        bool differs = !sameContent(digest, summary.defaultRevisionDigest.get());
        bool quick = fOptions & SCC_DIFF_QUICK_DIFF;
        VisualCompareLauncher compare(app, file.cache, std::string(summary.defaultRevisionString.get()), file.name);
        if (differs && (fOptions & ignoredDifferences)) {
            // Digests tell every byte apart: whether more than what is left
            // out differs shows in the revision itself, fetched for it.
            const KeywordExpander& expander = app.getKeywordExpander();
            differs = compare.launchIfDifferent(
                [&](const std::string& revisionFile, const std::string& workfileName) {
                    return differ(comparedContent(expander, revisionFile, mode),
                                  comparedContent(expander, workfileName, mode), fOptions);
                },
                !quick);
        } else if (differs && !quick) {
            compare.launch();
        }
        if (!differs && !quick) DialogFrontEnd::current().showMessage("The files are identical");
        return differs ? SCC_I_FILEDIFFERS : SCC_OK;
    });
}
