// Check-in, add, remove and rename: workfile contents and archive changes
// sent to the server, one request per file, those of a call together. A file counts as done only when
// the server answered its request; a refusal or a lost connection fails it.
#include "platform/files.h"
#include "platform/text.h"
#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/dialogs/ApplyLabelDialog.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/entry/CommandOptions.h"
#include "provider/entry/EntryPoint.h"
#include "provider/entry/FileLoop.h"
#include "provider/entry/IdeText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {


struct SplitName {
    std::string folder;  // without the last backslash
    std::string shortName;
};

SplitName splitAtLastBackslash(const std::string& name) {
    auto cut = name.find_last_of('\\');
    if (cut == std::string::npos) return {{}, name};
    return {name.substr(0, cut), name.substr(cut + 1)};
}

// A request that can never be sent (over a bound of the protocol): the user
// is told which file and why, and the file fails.
[[noreturn]] void refuseToSend(const std::string& name, const std::string& reason) {
    DialogFrontEnd::current().showMessage(formatText("'%s': '%s'", name.c_str(), reason.c_str()));
    throw TextException(reason);
}

// A request that could not be sent, that the server refused, or that got no
// answer fails the file with the reason.
void requireAnswered(ProviderApp& app, const std::string& name, const ServerConnection::Answer& answer) {
    if (answer.unsendable) refuseToSend(name, *answer.unsendable);
    if (answer.outcome != PendingRequests::Outcome::answered)
        throw TextException(
            unansweredReason(app, answer.outcome, answer.serverReason, "The server refused the request."));
}

// Exchanges one file's request.
void exchange(ProviderApp& app, const std::string& name, std::unique_ptr<ClientRequestMessage> request) {
    std::vector<std::unique_ptr<ClientRequestMessage>> requests;
    requests.push_back(std::move(request));
    requireAnswered(app, name, app.getConnection().exchangeAll(std::move(requests)).front());
}

struct WorkfileBytes {
    std::int64_t modified = 0;
    std::vector<std::uint8_t> content;
};

// The whole workfile in binary mode. A file that is missing, cannot be
// opened or not wholly read fails with "File read error in <entry point>
// for file: '<name>'": it is never sent as empty content. One above the
// wire's byte-array bound is refused before it is read; the connection
// would refuse it only after the IDE's process had held it in memory.
WorkfileBytes readWorkfile(const std::string& name, const char* entryPoint) {
    const std::string readError = formatText("File read error in %s for file: '%s'", entryPoint, name.c_str());
    auto status = platform::files::status(name);
    if (!status || status->isDirectory) throw TextException(readError);
    if (status->size > WireLimits::maxByteArrayLength)
        refuseToSend(name, formatText("Workfile too large for the wire (at most %d bytes)",
                                      static_cast<int>(WireLimits::maxByteArrayLength)));
    WorkfileBytes workfile{status->modified, std::vector<std::uint8_t>(static_cast<std::size_t>(status->size))};
    if (!workfile.content.empty()) {
        platform::files::InputFile file(name);
        if (!file.isOpen() || file.read(workfile.content.data(), workfile.content.size()) != workfile.content.size())
            throw TextException(readError);
    }
    return workfile;
}

// Who checked in the archive's newest revision, from its full information.
std::string newestAuthor(ProviderApp& app, const Workfile& file) {
    std::string_view tip = file.record->getSummary().defaultRevisionString.get();
    ArchiveRecordPtr record = file.record;
    if (!record->getLogfileInfo()) record = app.fetchLogfileInfo(*file.cache, *record);
    if (record && record->getLogfileInfo())
        for (const RevisionHeader& revision : record->getLogfileInfo()->revisions.revisionHeaders)
            if (revision.revisionString() == tip) return revision.author().value_or("another user");
    return "another user";
}

// Edits made on an older revision than the newest would undo the revisions
// in between unseen: the user decides, told both revisions and who made the
// newer one. Anything but Yes fails the file with that text.
void confirmSupersede(ProviderApp& app, const IdeOutput& output, const Workfile& file) {
    auto written = app.getDigestManager().origin(file.name);
    std::string tip(file.record->getSummary().defaultRevisionString.get());
    if (!written || written->revision == tip) return;
    std::string text = formatText("%s holds edits of revision %s, but %s has checked in revision %s since.",
                                  file.shortName.c_str(), written->revision.c_str(), newestAuthor(app, file).c_str(),
                                  tip.c_str());
    if (askAbout(output, file.name,
                 formatText("%s Check it in anyway, superseding revision %s?", text.c_str(), tip.c_str())) !=
        MessageButton::yes)
        throw TextException(text);
}

// The label to apply with a check-in, if any, from the check-in options.
struct LabelChoice {
    bool apply = false;
    std::string label;
};

LabelChoice chooseLabel(ProviderApp& app, CheckInOptions* options) {
    if (!options || !options->ApplyLabelFlag) return {};
    if (options->useForAllFiles) return {true, options->labelString};
    ApplyLabelDialog dialog(app.getLabelTable());
    if (dialog.doModal() != DialogResult::ok) {
        // Only this file fails; the next one asks again.
        options->useForAllFiles = false;
        throw TextException("User cancelled checkin operation.");
    }
    options->labelString = dialog.getLabel();
    options->useForAllFiles = dialog.getUseForAllFiles();
    return {true, options->labelString};
}

}  // namespace

SCCRTN SCCAPI SccCheckin(void* pvContext, HWND, LONG nFiles, LPCSTR* lpFileNames, LPCSTR lpComment, LONG fOptions,
                         void* pvOptions) {
    const IdeOutput output(pvContext);
    return runEntryPoint("SccCheckin", output, [&](ProviderApp& app) {
        app.logMessage(formatText("SccCheckin nFiles: %d", static_cast<int>(nFiles)));
        CheckInOptions* options = app.checkInOptionsFrom(pvOptions);
        const std::string comment = lpComment ? lpComment : "";
        return forEachFile(app, output, "Checking in", FailureLines::logged("SccCheckin"), nFiles, lpFileNames,
                           SCC_E_FILENOTCONTROLLED, [&](Workfile& file) -> FileStep {
            // Without a summary the server has no archive to take the edits.
            if (!file.record) return FileStep::failed(output, file.name, notControlled, SCC_E_FILENOTCONTROLLED);
            const std::string& name = file.name;
            const std::string& shortName = file.shortName;
            DirectoryManagerProxy& cache = *file.cache;
            const ArchiveRecordPtr& record = file.record;
            WorkfileBytes workfile = readWorkfile(name, "SccCheckin");
            confirmSupersede(app, output, file);
            LabelChoice label = chooseLabel(app, options);

            auto request = std::make_unique<ClientRequestCheckIn>();
            request->projectName = cache.getProjectName();
            request->viewName = cache.getViewName();
            request->appendedPath = cache.getAppendedPath();
            CheckInCommandArgs& args = request->commandArgs;
            args.lockFlag = (fOptions & SCC_KEEP_CHECKEDOUT) != 0;
            args.applyLabelFlag = label.apply;
            args.userName = app.getUserName();
            args.shortWorkfileName = shortName;
            args.fullWorkfileName = name;
            args.checkInComment = comment;
            const auto& locked = record->getSummary().lockedRevisions.get();
            if (auto mine = locked.find(args.userName.get()); mine != locked.end())
                args.lockedRevisionString = mine->second;
            args.labelString = label.label;
            args.projectName = cache.getProjectName();
            args.viewName = cache.getViewName();
            args.workfileTimestamp = static_cast<std::int32_t>(workfile.modified);

            KeywordMode mode = keywordMode(record->getAttributes());
            std::vector<std::uint8_t> content = std::move(workfile.content);
            CheckInContentsMap& contents = app.getCheckInContents();
            if (mode != KeywordMode::None) {
                // Contraction takes the texts of Comment fields out of the
                // content: they join the comment the IDE gave.
                std::string collected = comment;
                content = app.getKeywordExpander().contractKeywords(content, collected, mode == KeywordMode::Binary);
                args.checkInComment = collected;
                // The answer expands the workfile for the new revision from this copy.
                contents.put(cache.getProjectName(), cache.getAppendedPath(), shortName, content);
            }
            request->workfileContent = std::move(content);
            // Without an answer nothing takes the copy.
            auto dropCopy = [&contents, mode, project = cache.getProjectName(), path = cache.getAppendedPath(),
                             shortName] {
                if (mode != KeywordMode::None) contents.take(project, path, shortName);
            };
            FileStep step = FileStep::send(std::move(request), [&app, name, dropCopy](
                                                                   const ServerConnection::Answer& answer) {
                try {
                    requireAnswered(app, name, answer);
                } catch (...) {
                    dropCopy();
                    throw;
                }
                return FileStep::result(SCC_OK);
            });
            step.unsent = dropCopy;
            return step;
        });
    });
}

SCCRTN SCCAPI SccAdd(void* pvContext, HWND, LONG nFiles, LPCSTR* lpFileNames, LPCSTR lpComment, LONG*, void*) {
    const IdeOutput output(pvContext);
    return runEntryPoint("SccAdd", output, [&](ProviderApp& app) {
        // A file no project location covers has no project to go into.
        return forEachFile(app, output, "Adding", FailureLines::logged("SccAdd"), nFiles, lpFileNames,
                           SCC_E_PROJNOTOPEN, [&](Workfile& file) -> FileStep {
            // A removed archive's file may be added again: the server revives it.
            if (file.record && !file.record->getSummary().obsoleteFlag.get())
                return nFiles == 1 ? FileStep::failed(output, file.name, "already under source control",
                                                      SCC_E_FILEALREADYEXISTS)
                                   : FileStep::result(SCC_OK);
            const std::string& name = file.name;
            DirectoryManagerProxy& cache = *file.cache;
            WorkfileBytes workfile = readWorkfile(name, "SccAdd");
            auto request = std::make_unique<ClientRequestCreateArchive>();
            request->projectName = cache.getProjectName();
            request->viewName = cache.getViewName();
            request->appendedPath = cache.getAppendedPath();
            CreateArchiveCommandArgs& args = request->commandArgs;
            args.lockFlag = false;
            args.userName = app.getUserName();
            args.fullWorkfileName = name;
            args.archiveDescription = lpComment ? lpComment : "Added from IDE.";
            args.workfileTimestamp = static_cast<std::int32_t>(workfile.modified);
            args.attributesGiven = false;
            request->workfileContent = std::move(workfile.content);
            return FileStep::send(std::move(request), [&app, &cache, name, shortName = file.shortName](
                                                          const ServerConnection::Answer& answer) {
                requireAnswered(app, name, answer);
                // The workfile holds the archive's first revision as it is.
                if (ArchiveRecordPtr created = cache.lookupArchiveInfo(shortName))
                    app.getDigestManager().noteWritten(name, std::string(created->getSummary().defaultRevisionString.get()),
                                                       created->getSummary().defaultRevisionDigest.get());
                return FileStep::result(SCC_OK);
            });
        });
    });
}

SCCRTN SCCAPI SccRemove(void* pvContext, HWND, LONG nFiles, LPCSTR* lpFileNames, LPCSTR, LONG, void*) {
    const IdeOutput output(pvContext);
    return runEntryPoint("SccRemove", output, [&](ProviderApp& app) {
        return forEachFile(app, output, "Removing", FailureLines::logged("SccRemove"), nFiles, lpFileNames,
                           SCC_E_FILENOTCONTROLLED, [&](Workfile& file) -> FileStep {
            if (!file.record) return FileStep::failed(output, file.name, notControlled, SCC_E_FILENOTCONTROLLED);
            DirectoryManagerProxy& cache = *file.cache;
            auto request = std::make_unique<ClientRequestSetObsolete>();
            request->projectName = cache.getProjectName();
            request->viewName = cache.getViewName();
            request->appendedPath = cache.getAppendedPath();
            request->shortWorkfileName = file.shortName;
            request->obsoleteFlag = true;
            return FileStep::send(std::move(request), [&app, name = file.name](const ServerConnection::Answer& answer) {
                requireAnswered(app, name, answer);
                return FileStep::result(SCC_OK);
            });
        });
    });
}

SCCRTN SCCAPI SccRename(void* pvContext, HWND, LPCSTR lpFileName, LPCSTR lpNewName) {
    const IdeOutput output(pvContext);
    return runEntryPoint("SccRename", output, [&](ProviderApp& app) -> SCCRTN {
        if (!lpFileName || !lpNewName) return SCC_E_INVALIDFILEPATH;
        const std::string oldName = lpFileName, newName = lpNewName;
        const SplitName oldParts = splitAtLastBackslash(oldName), newParts = splitAtLastBackslash(newName);
        DirectoryManagerProxy* cache = app.directoryManagerForFile(oldName);
        app.logMessage(oldName);
        // A name without an archive (renamed already, or never added) is not controlled.
        if (!cache || !cache->lookupArchiveInfo(oldParts.shortName)) {
            app.getLog().logFormatted("\tno archive found for: '%s'", oldName.c_str());
            return SCC_E_FILENOTCONTROLLED;
        }
        // The IDE may rename the file on disk before or after this call: the
        // archive follows the file either way.
        if (!platform::files::status(oldName) && !platform::files::status(newName)) return SCC_OK;
        if (!platform::text::equalIgnoringCase(oldParts.folder, newParts.folder)) {
            DialogFrontEnd::current().showMessage(
                "ZARN-Enterprise IDE integration does not support moving a file from one directory to another.");
            return SCC_E_OPNOTSUPPORTED;
        }
        auto request = std::make_unique<ClientRequestRename>();
        request->projectName = cache->getProjectName();
        request->viewName = cache->getViewName();
        request->appendedPath = cache->getAppendedPath();
        request->userName = app.getUserName();
        request->oldShortWorkfileName = oldParts.shortName;
        request->newShortWorkfileName = newParts.shortName;
        try {
            exchange(app, oldName, std::move(request));
        } catch (const TextException& failure) {
            app.logMessage(formatText("\tcaught CString exception in SccRename for: '%s': '%s'", oldName.c_str(),
                                      failure.what()));
            return output.fileFailed(oldName, failure.text());
        }
        return SCC_OK;
    });
}
