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
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderApp.h"
#include "provider/entry/Workfile.h"
#include "provider/entry/msscci.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// What is decided for one file: a request to send with the others of its
// round and what follows from its answer (the next step), or, without a
// request, the file's result, told in the file's turn once no file has a
// request left.
struct FileStep {
    using Answered = std::function<FileStep(const ServerConnection::Answer&)>;
    std::unique_ptr<ClientRequestMessage> request;
    Answered answered;
    std::function<void()> unsent;  // undoes what was prepared for a request the call never sent
    std::function<SCCRTN()> tell;

    static FileStep later(std::function<SCCRTN()> tell) {
        FileStep step;
        step.tell = std::move(tell);
        return step;
    }
    static FileStep result(SCCRTN code) {
        return later([code] { return code; });
    }
    static FileStep failed(const IdeOutput& output, std::string name, std::string reason,
                           SCCRTN code = SCC_E_NONSPECIFICERROR) {
        return later([&output, name = std::move(name), reason = std::move(reason), code] {
            return output.fileFailed(name, reason, code);
        });
    }
    static FileStep send(std::unique_ptr<ClientRequestMessage> request, Answered answered) {
        FileStep step;
        step.request = std::move(request);
        step.answered = std::move(answered);
        return step;
    }
};

// A request that could not be encoded fails its file, naming the bound.
inline void requireSent(const ServerConnection::Answer& answer) {
    if (answer.unsendable) throw TextException(*answer.unsendable);
}

// `uncovered` is the code of a file that no project location covers: the
// IDE is told that nothing was done for it, and the log names it. `verb`
// names the work on one file in the progress lines ("Getting").
//
// The body decides for each file, in order, asking the user what it must.
// Then, round after round, the requests of every file that has one go out
// together (ServerConnection::exchangeAll), and each answer gives its file's
// next step. Last, each file's result is told in order, failures included,
// as if the files had been done one after the other. A cancel stops the
// deciding, and the sending of what lies beyond the requests in flight: a
// file whose request was never sent is not told.
template <class Body>
SCCRTN forEachFile(ProviderApp& app, const IdeOutput& output, const char* verb, const FailureLines& lines,
                   LONG nFiles, LPCSTR* lpFileNames, SCCRTN uncovered, Body&& body) {
    struct Decided {
        std::string name;
        FileStep step;
        std::exception_ptr failure;
        bool cancelled = false;
    };
    std::vector<Decided> files;
    FileProgress progress(output, verb, nFiles);
    app.listFolders(foldersNamed(nFiles, lpFileNames, true));
    for (LONG i = 0; lpFileNames && i < nFiles; ++i) {
        if (!lpFileNames[i]) continue;
        if (!progress.next(i, lpFileNames[i])) break;
        Decided& file = files.emplace_back(Decided{lpFileNames[i], {}, nullptr, false});
        try {
            Workfile workfile = app.resolveWorkfile(file.name.c_str());
            if (!workfile.cache) {
                app.getLog().logFormatted("\tno directory manager found for: '%s'", file.name.c_str());
                file.step = FileStep::failed(output, file.name, "no project location covers its folder", uncovered);
            } else {
                file.step = body(workfile);
            }
        } catch (...) {
            file.failure = std::current_exception();
        }
    }
    for (;;) {
        std::vector<Decided*> sending;
        std::vector<std::unique_ptr<ClientRequestMessage>> requests;
        for (Decided& file : files) {
            if (file.failure || !file.step.request) continue;
            sending.push_back(&file);
            requests.push_back(std::move(file.step.request));
        }
        if (sending.empty()) break;
        std::vector<ServerConnection::Answer> answers =
            app.getConnection().exchangeAll(std::move(requests), [&progress] { return progress.goOn(); });
        for (std::size_t k = 0; k < sending.size(); ++k) {
            Decided& file = *sending[k];
            if (answers[k].cancelled) {
                if (file.step.unsent) file.step.unsent();
                file.cancelled = true;
                file.step = {};
                continue;
            }
            try {
                FileStep next = file.step.answered(answers[k]);
                file.step = std::move(next);
            } catch (...) {
                file.failure = std::current_exception();
            }
        }
    }

    SCCRTN result = SCC_OK;
    for (Decided& file : files) {
        if (file.cancelled) continue;
        const std::string& name = file.name;
        std::string line, reason;
        try {
            if (file.failure) std::rethrow_exception(file.failure);
            noteResult(result, file.step.tell());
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
