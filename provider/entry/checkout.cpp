// Get, check-out and undo of a check-out.
#include "platform/files.h"
#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/dialogs/ByLabelDialog.h"
#include "provider/dialogs/ByRevisionDialog.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/entry/EntryPoint.h"
#include "provider/entry/FileLoop.h"
#include "provider/entry/Workfile.h"

namespace {

constexpr const char* defaultRevision = "Default Revision";
constexpr const char* cancelledGet = "User cancelled get operation.";

// The user and the file, as every get, lock and unlock names them.
template <class Args>
Args namedFor(ProviderApp& app, const Workfile& file) {
    Args args;
    args.userName = app.getUserName();
    args.workfileName = file.name;
    args.fullWorkfileName = file.name;
    args.shortWorkfileName = file.shortName;
    return args;
}

GetRevisionCommandArgs getArgs(ProviderApp& app, const Workfile& file) {
    auto args = namedFor<GetRevisionCommandArgs>(app, file);
    args.revisionString = defaultRevision;
    return args;
}

// A request about the file, in its directory.
template <class Request>
std::unique_ptr<Request> requestFor(const Workfile& file, decltype(Request::commandArgs) args) {
    auto request = std::make_unique<Request>();
    request->projectName = file.cache->getProjectName();
    request->viewName = file.cache->getViewName();
    request->appendedPath = file.cache->getAppendedPath();
    request->commandArgs = std::move(args);
    return request;
}

// The get-revision request for the file.
std::unique_ptr<ClientRequestGetRevision> getRequest(const Workfile& file, GetRevisionCommandArgs args) {
    return requestFor<ClientRequestGetRevision>(file, std::move(args));
}

// What a get-revision request's answer means: the file fails with `failure`
// unless the server's revision reached the workfile (its handler records a
// fetched revision only then), or with the reason the exchange gave. The
// revision written is remembered with the digest of its content: the tip's
// is in the summary, an older one's is taken from the workfile.
void fetched(ProviderApp& app, Workfile& file, PendingRequests::Outcome outcome, const std::string& reason,
             const std::string& failure) {
    file.record = file.cache->lookupArchiveInfo(file.shortName);
    if (outcome != PendingRequests::Outcome::answered || !file.record || file.record->getFetchedRevision().empty())
        throw TextException(unansweredReason(app, outcome, reason, failure));
    const std::string& revision = file.record->getFetchedRevision();
    const SkinnyLogfileInfo& summary = file.record->getSummary();
    CurrentWorkfileDigestManager& digests = app.getDigestManager();
    if (revision == summary.defaultRevisionString.get())
        digests.noteWritten(file.name, revision, summary.defaultRevisionDigest.get());
    else
        digests.noteWritten(file.name, revision,
                            digestBytes(digests.getDigest(file.name, keywordMode(file.record->getAttributes()))));
}

// The get-revision exchange, on its own.
void fetch(ProviderApp& app, Workfile& file, GetRevisionCommandArgs args, const std::string& failure) {
    std::string reason;
    auto outcome = app.sendMessageAndWaitForResponse(getRequest(file, std::move(args)), &reason);
    fetched(app, file, outcome, reason, failure);
}

// What follows a fetch in the file's steps: by default, nothing.
using AfterFetch = std::function<FileStep(Workfile&)>;

// The get-revision request as one of the call's; once its revision reached
// the workfile, the file goes on with `then`.
FileStep fetchStep(ProviderApp& app, const Workfile& file, GetRevisionCommandArgs args, std::string failure,
                   AfterFetch then = [](Workfile&) { return FileStep::result(SCC_OK); }) {
    return FileStep::send(getRequest(file, std::move(args)),
                          [&app, file = Workfile(file), failure = std::move(failure),
                           then = std::move(then)](const ServerConnection::Answer& answer) mutable {
                              requireSent(answer);
                              fetched(app, file, answer.outcome, answer.serverReason, failure);
                              return then(file);
                          });
}

// The option steps shared by get and check-out: which label or revision the
// options ask for, asking the user where they say so.
void applyRevisionOptions(ProviderApp& app, RevisionOptions& options, Workfile& file, long nFiles,
                          GetRevisionCommandArgs& args) {
    // A label chosen "for all files" answers for the following files; a
    // revision is always asked for, since it belongs to one file.
    if (options.useForAllFiles && options.ByLabelFlag) {
        args.labelString = options.labelString;
        args.byLabelFlag = true;
        args.revisionString = "";
        return;
    }
    if (!options.ByLabelFlag && !options.ByRevisionFlag) return;
    if (!file.record->getLogfileInfo()) file.record = app.fetchLogfileInfo(*file.cache, *file.record);
    if (options.ByLabelFlag) {
        ByLabelDialog dialog(app.getLabelTable(), nFiles > 1);
        if (dialog.doModal() != DialogResult::ok) {
            options.useForAllFiles = false;
            throw TextException(cancelledGet);
        }
        options.labelString = dialog.getLabel();
        options.useForAllFiles = dialog.getUseForAllFiles();
        args.labelString = dialog.getLabel();
        args.byLabelFlag = true;
        args.revisionString = "";
    }
    if (options.ByRevisionFlag) {
        if (!file.record || !file.record->getLogfileInfo())
            throw TextException(formatText("No revisions of %s could be had from the server.", file.shortName.c_str()));
        ByRevisionDialog dialog(*file.record);
        if (dialog.doModal() != DialogResult::ok) {
            options.useForAllFiles = false;
            throw TextException(cancelledGet);
        }
        options.revisionString = dialog.getRevision();
        options.useForAllFiles = false;
        args.revisionString = dialog.getRevision();
        args.labelString = "";
        args.byLabelFlag = false;
    }
}

// The revision to lock, fetched into the workfile when the options name one.
std::string chooseRevisionToLock(ProviderApp& app, const IdeOutput& output, RevisionOptions* options, Workfile& file,
                                 long nFiles) {
    if (!options || (!options->ByLabelFlag && !options->ByRevisionFlag)) return defaultRevision;
    GetRevisionCommandArgs args = getArgs(app, file);
    applyRevisionOptions(app, *options, file, nFiles, args);
    const std::string abandon = formatText(
        "Not able to determine which revision to lock.  Abandoning checkout for %s", file.shortName.c_str());
    // A notification may have taken the record away while the options
    // fetched the archive's information (a rename): nothing to lock then.
    if (!file.record) throw TextException(abandon);
    if (mayOverwrite(app, output, file)) {
        fetch(app, file, args, abandon);
        return file.record->getFetchedRevision();
    }
    if (options->ByRevisionFlag) return options->revisionString;
    // The label's revision comes from the archive's label list, which a
    // label chosen for all files has not fetched yet.
    if (!file.record->getLogfileInfo()) file.record = app.fetchLogfileInfo(*file.cache, *file.record);
    if (!file.record) throw TextException(abandon);
    if (const auto& info = file.record->getLogfileInfo()) {
        for (const LabelInfo& label : info->header.labels)
            if (label.labelString.get() == options->labelString) return label.revisionString();
    }
    throw TextException(abandon);
}

using Standing = CurrentWorkfileDigestManager::Standing;

// How the workfile stands to the archive's default revision.
Standing standing(ProviderApp& app, const Workfile& file) {
    return app.getDigestManager().standing(file.name, keywordMode(file.record->getAttributes()),
                                           file.record->getSummary().defaultRevisionDigest.get(),
                                           platform::files::status(file.name));
}

// The call's files that have an archive; one without makes the call's
// result "not controlled".
template <class Body>
SCCRTN forEachControlledFile(ProviderApp& app, const IdeOutput& output, const char* verb, const FailureLines& lines,
                             LONG nFiles, LPCSTR* lpFileNames, Body&& body) {
    return forEachFile(app, output, verb, lines, nFiles, lpFileNames, SCC_E_FILENOTCONTROLLED,
                       [&](Workfile& file) -> FileStep {
        return file.record ? body(file) : FileStep::failed(output, file.name, notControlled, SCC_E_FILENOTCONTROLLED);
    });
}

// The lock of the revision as one of the call's requests, read from its own
// answer: whether this user holds a lock now, whatever the notifications did
// meanwhile.
FileStep lockStep(ProviderApp& app, const IdeOutput& output, const Workfile& file, const std::string& revision,
                  const std::string& comment) {
    auto lockArgs = namedFor<LockRevisionCommandArgs>(app, file);
    lockArgs.checkOutComment = comment;
    lockArgs.revisionString = revision;
    return FileStep::send(requestFor<ClientRequestLock>(file, std::move(lockArgs)),
                          [&app, &output, file = Workfile(file)](const ServerConnection::Answer& answer) {
        requireSent(answer);
        ArchiveRecordPtr after = file.cache->lookupArchiveInfo(file.shortName);
        bool locked = after && isLockedBy(after->getSummary(), app.getUserName());
        std::string reason =
            locked ? "" : unansweredReason(app, answer.outcome, answer.serverReason, "the server did not grant the lock");
        return FileStep::later([&app, &output, name = file.name, locked, reason]() -> SCCRTN {
            app.logMessage(formatText(locked ? "%s locked." : "%s not locked.", name.c_str()));
            return locked ? SCCRTN{SCC_OK} : output.fileFailed(name, reason);
        });
    });
}

}  // namespace

SCCRTN SCCAPI SccGet(void* pvContext, HWND, LONG nFiles, LPCSTR* lpFileNames, LONG, void* pvOptions) {
    const IdeOutput output(pvContext);
    return runEntryPoint("SccGet", output, [&](ProviderApp& app) {
        app.getOverwriteDialog().reset();
        RevisionOptions* options = app.revisionOptions(pvOptions);
        return forEachControlledFile(app, output, "Getting", FailureLines::logged(), nFiles, lpFileNames,
                                     [&](Workfile& file) -> FileStep {
            GetRevisionCommandArgs args = getArgs(app, file);
            if (options) applyRevisionOptions(app, *options, file, nFiles, args);
            if (!mayOverwrite(app, output, file)) return FileStep::result(SCC_OK);
            // A get that did not reach the workfile is a failed file, never a success.
            return fetchStep(app, file, std::move(args), "The revision could not be written to the workfile.");
        });
    });
}

SCCRTN SCCAPI SccCheckout(void* pvContext, HWND, LONG nFiles, LPCSTR* lpFileNames, LPCSTR lpComment, LONG,
                          void* pvOptions) {
    const std::string firstLine = formatText("SccCheckout, nFiles: %d", static_cast<int>(nFiles));
    const IdeOutput output(pvContext);
    return runEntryPoint("SccCheckout", firstLine, output, [&](ProviderApp& app) {
        app.getOverwriteDialog().reset();
        RevisionOptions* options = app.revisionOptions(pvOptions);
        // A file without an archive is not controlled: its edits would
        // otherwise stay local unnoticed.
        return forEachControlledFile(app, output, "Checking out", FailureLines::shownToUser(), nFiles, lpFileNames,
                                     [&](Workfile& file) -> FileStep {
            std::string revision = chooseRevisionToLock(app, output, options, file, nFiles);
            GetRevisionCommandArgs args = getArgs(app, file);
            args.revisionString = revision;
            bool refresh = !platform::files::status(file.name);
            if (!refresh && revision == defaultRevision) {
                // An older revision nobody has touched since it was written
                // is refreshed unasked: nothing local can be lost.
                Standing found = standing(app, file);
                refresh = found == Standing::outOfDate ||
                          (found == Standing::edited &&
                           askAbout(output, file.name,
                                    formatText("Get the latest default revision of %s before making your edits?",
                                               file.shortName.c_str())) == MessageButton::yes &&
                           mayOverwrite(app, output, file));
            }
            auto lock = [&app, &output, revision, comment = std::string(lpComment ? lpComment : "")](Workfile& file) {
                return lockStep(app, output, file, revision, comment);
            };
            // Locking over old content would let the next check-in undo
            // the revisions in between: a failed fetch fails the file.
            if (refresh)
                return fetchStep(app, file, std::move(args), "The revision to edit could not be written to the workfile.",
                                 lock);
            return lock(file);
        });
    });
}

SCCRTN SCCAPI SccUncheckout(void* pvContext, HWND, LONG nFiles, LPCSTR* lpFileNames, LONG, void*) {
    const IdeOutput output(pvContext);
    return runEntryPoint("SccUncheckout", output, [&](ProviderApp& app) {
        return forEachControlledFile(app, output, "Undoing check-out of", FailureLines::logged(), nFiles,
                                     lpFileNames, [&](Workfile& file) -> FileStep {
            auto unlockArgs = namedFor<UnlockRevisionCommandArgs>(app, file);
            unlockArgs.revisionString = defaultRevision;
            return FileStep::send(requestFor<ClientRequestUnlock>(file, std::move(unlockArgs)),
                                  [&app, &output, file = Workfile(file)](
                                      const ServerConnection::Answer& answer) mutable -> FileStep {
                requireSent(answer);
                file.record = file.cache->lookupArchiveInfo(file.shortName);
                // Only the unlock's own answer releases the lock: a refusal (the
                // lock is another user's, or there was none) restores nothing.
                if (answer.outcome != PendingRequests::Outcome::answered || !file.record ||
                    isLockedBy(file.record->getSummary(), app.getUserName())) {
                    app.logMessage(formatText("%s not unlocked.", file.name.c_str()));
                    throw TextException(
                        unansweredReason(app, answer.outcome, answer.serverReason, "The server kept the lock."));
                }
                app.logMessage(formatText("%s unlocked.", file.name.c_str()));
                if (platform::files::status(file.name) && standing(app, file) == Standing::edited &&
                    askAbout(output, file.name,
                             formatText("Restore the default revision of %s?", file.shortName.c_str())) !=
                        MessageButton::yes) {
                    // The edits stay, and stay editable: a read-only file
                    // would count as safe to overwrite at the next get.
                    platform::files::setReadOnly(file.name, false);
                    return FileStep::result(SCC_OK);
                }
                return fetchStep(app, file, getArgs(app, file),
                                 "The default revision could not be written to the workfile.");
            });
        });
    });
}
