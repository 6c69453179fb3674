// The loop every entry point over the IDE's list of files runs: each file
// resolved to its folder's cache and archive, the body run for it, and its
// failure told the way that entry point tells it, and to the IDE's text
// output. A failed file fails the call; the next file follows, unless the
// user cancelled the call.
#pragma once

#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/entry/IdeOutput.h"
#include "provider/entry/ProviderApp.h"
#include "provider/entry/Workfile.h"
#include "provider/entry/msscci.h"

#include <string>

// How an entry point tells a file's failure: the start of its log line for
// a failure with a text and for one without, and whether the user is shown
// the same line.
struct FailureLines {
    std::string withText;
    std::string withoutText;
    bool shown = false;

    // The lines of SccGet and SccUncheckout ("in <entry point>" for those
    // of check-in, add and remove).
    static FailureLines logged(const std::string& entryPoint = {}) {
        std::string in = entryPoint.empty() ? "" : " in " + entryPoint;
        return {"\tcaught CString exception" + in + " for: ", "\tcaught unknown exception" + in + " for: "};
    }
    // SccCheckout's: the file and the text, shown and logged.
    static FailureLines shownToUser() { return {"", "\tcaught unknown exception for: ", true}; }
};

// Why a file without an archive fails.
inline constexpr const char* notControlled = "not under source control";

// The first code other than SCC_OK stays the call's result.
inline void noteResult(SCCRTN& result, SCCRTN code) {
    if (result == SCC_OK) result = code;
}

// Why a request came back without its answer: the server's reason, the lost
// connection, or `otherwise`.
inline std::string unansweredReason(ProviderApp& app, PendingRequests::Outcome outcome, const std::string& serverReason,
                                    const std::string& otherwise) {
    if (!serverReason.empty()) return serverReason;
    if (outcome == PendingRequests::Outcome::lost) return app.getConnection().failureReason();
    return otherwise;
}

// A question to the user about a file. One that nobody can answer is No,
// and the IDE hears so.
inline MessageButton askAbout(const IdeOutput& output, const std::string& fileName, const std::string& question) {
    DialogFrontEnd& frontEnd = DialogFrontEnd::current();
    if (!frontEnd.canAsk(DialogFrontEnd::Prompt::question))
        output.warning(fileName + ": answered No, as nobody could be asked: " + question);
    return frontEnd.askYesNo(question);
}

// Whether the workfile may be overwritten (ProviderApp::confirmOverwrite);
// the IDE hears of a workfile kept because nobody could be asked.
inline bool mayOverwrite(ProviderApp& app, const IdeOutput& output, const Workfile& file) {
    const bool answered = DialogFrontEnd::current().canAsk(DialogFrontEnd::Prompt::overwrite);
    if (app.confirmOverwrite(file)) return true;
    if (!answered) output.warning(file.name + ": not overwritten, as nobody could be asked");
    return false;
}

// `uncovered` is the code of a file that no project location covers: the
// IDE is told that nothing was done for it, and the log names it. `verb`
// names the work on one file in the progress lines ("Getting").
template <class Body>
SCCRTN forEachFile(ProviderApp& app, const IdeOutput& output, const char* verb, const FailureLines& lines,
                   LONG nFiles, LPCSTR* lpFileNames, SCCRTN uncovered, Body&& body) {
    SCCRTN result = SCC_OK;
    FileProgress progress(output, verb, nFiles);
    for (LONG i = 0; lpFileNames && i < nFiles; ++i) {
        if (!lpFileNames[i]) continue;
        const std::string name = lpFileNames[i];
        if (!progress.next(i, name)) break;
        std::string line, reason;
        try {
            Workfile file = app.resolveWorkfile(name.c_str());
            if (!file.cache) {
                app.getLog().logFormatted("\tno directory manager found for: '%s'", name.c_str());
                noteResult(result, output.fileFailed(name, "no project location covers its folder", uncovered));
                continue;
            }
            noteResult(result, body(file));
            continue;
        } catch (const TextException& failure) {
            line = lines.withText + "'" + name + "': '" + failure.text() + "'";
            reason = failure.text();
        } catch (...) {
            line = lines.withoutText + "'" + name + "'";
            reason = "an unexpected error";
        }
        if (lines.shown) DialogFrontEnd::current().showMessage(line);
        app.logMessage(line);
        noteResult(result, output.fileFailed(name, reason));
    }
    return progress.result(result);
}
