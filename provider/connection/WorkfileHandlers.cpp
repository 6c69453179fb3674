// The answers that write workfiles: a fetched revision (10010) and a
// confirmed check-in (10040). Each catches everything itself: a workfile that
// cannot be written never costs the connection.
#include "platform/files.h"
#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/connection/ClientSocket.h"
#include "provider/cache/DirectoryRegistry.h"
#include "provider/workfile/CheckInContentsMap.h"
#include "provider/workfile/CurrentWorkfileDigestManager.h"
#include "provider/workfile/TemporaryFiles.h"
#include "provider/workfile/WorkfileDirectory.h"
#include "provider/workfile/WorkfileWriter.h"

namespace {

// What expansion reads, from one of the two answers.
template <class Answer>
ExpansionInput expansionInput(const Answer& answer, std::span<const std::uint8_t> content, int revisionIndex,
                              std::string_view label) {
    ExpansionInput input;
    input.content = content;
    input.logfileInfo = answer.hasLogfileInfo.get() ? &answer.logfileInfo : nullptr;
    input.revisionIndex = revisionIndex;
    input.shortWorkfileName = answer.summary.shortWorkfileName.get();
    input.requestedLabel = label;
    input.projectName = answer.projectName.get();
    input.appendedPath = answer.appendedPath.get();
    input.workfileName = answer.workfileName.get();
    return input;
}

// The summary names the user among the lockers: the user is editing the
// workfile (a check-in kept the lock, or a get came while it is held), so
// it stays writable.
bool lockedBy(const std::string& userName, const SkinnyLogfileInfo& summary) {
    return !userName.empty() && summary.lockedRevisions.get().count(userName) != 0;
}

// A revision without keywords from this size on goes to its workfile as it
// arrives; a smaller one costs little held whole.
constexpr std::size_t streamedLength = 1024 * 1024;

}  // namespace

StreamedField ClientSocket::RevisionStream::choose(ServerResponseMessage& message) {
    if (message.getMessageType() != ServerResponseGetRevision::messageType) return {};
    answer = &static_cast<ServerResponseGetRevision&>(message);
    return {&answer->content, this};
}

// The fields before the content are read: they tell whether the answer
// will be written into the workfile itself, as handleGetRevision decides.
bool ClientSocket::RevisionStream::begin(std::size_t length) {
    try {
        const std::string& workfileName = answer->workfileName.get();
        ArchiveAttributes attributes(static_cast<std::uint32_t>(answer->summary.attributeBits.get()));
        if (length < streamedLength || attributes.isExpandKeywords() ||
            socket.parts.temporaryFiles.workfileOf(workfileName) ||
            !socket.pending.awaits(ClientRequestGetRevision::messageType, workfileName))
            return false;
        createWorkfileDirectory(workfileName);
        file = std::make_unique<StreamedRevision>(workfileName);
        if (!file->isOpen()) file.reset();
        return file != nullptr;
    } catch (...) {
        // The answer is read as usual, and its handler tells why it fails.
        file.reset();
        return false;
    }
}

// The directory's cache, or the log line that there is none.
DirectoryManagerProxy* ClientSocket::workfileCache(const std::string& projectName, const std::string& viewName,
                                                   const std::string& appendedPath, const std::string& workfileName) {
    DirectoryManagerProxy* cache = parts.directories.fetch(projectName, viewName, appendedPath);
    if (!cache)
        logLine(formatText("Couldn't create/lookup DirectoryManagerProxy for %s", workfileName.c_str()));
    return cache;
}

void ClientSocket::handleGetRevision(const ServerResponseGetRevision& response,
                                     std::unique_ptr<StreamedRevision> streamed) {
    try {
        const std::string& workfileName = response.workfileName.get();
        DirectoryManagerProxy* cache = workfileCache(response.projectName.get(), response.viewName.get(),
                                                     response.appendedPath.get(), workfileName);
        if (!cache || !asked(ClientRequestGetRevision::messageType, workfileName)) return;
        // A compare's temporary file, in a folder that exists, stands for its
        // workfile, whose name its keywords give.
        TemporaryFiles& temporaryFiles = parts.temporaryFiles;
        std::optional<std::string> comparedWorkfile = temporaryFiles.workfileOf(workfileName);
        if (!comparedWorkfile) createWorkfileDirectory(workfileName);
        ArchiveRecord record(response.summary);
        const auto& stored = response.content.get();
        WorkfileContent content = WorkfileContent::asStored(stored);
        if (record.getAttributes().isExpandKeywords()) {
            int revisionIndex =
                response.hasLogfileInfo.get() ? findRevision(response.logfileInfo, response.revisionString.get()) : -1;
            ExpansionInput input = expansionInput(response, stored, revisionIndex, response.labelString.get());
            if (comparedWorkfile) input.workfileName = *comparedWorkfile;
            content = WorkfileContent::expanded(parts.keywords, input, parts.log);
        }
        // A workfile this user holds locked stays writable: he is editing it.
        bool protect =
            record.getAttributes().isProtectWorkfile() && !lockedBy(session.loggedInUser(), response.summary);
        std::string failure;
        bool written = comparedWorkfile ? temporaryFiles.write(workfileName, content, protect)
                       : streamed       ? streamed->place(protect, parts.log, &failure)
                                        : writeFetchedRevision(workfileName, content, protect, parts.log, &failure);
        // The waiting caller tells the user why his workfile was not written.
        if (!written && !comparedWorkfile) pending.fail("could not write " + workfileName + ": " + failure);
        // Only a revision that reached the workfile counts as fetched.
        cache->updateArchiveInfo(std::make_shared<const ArchiveRecord>(
            written ? record.withFetchedRevision(response.revisionString.get()) : record));
        if (written && streamed) parts.digests.storeWrittenDigest(workfileName, streamed->digest());
    } catch (...) {
    }
}

void ClientSocket::handleCheckIn(const ServerResponseCheckIn& response) {
    try {
        const std::string& workfileName = response.workfileName.get();
        DirectoryManagerProxy* cache = workfileCache(response.projectName.get(), response.viewName.get(),
                                                     response.appendedPath.get(), workfileName);
        if (!cache || !asked(ClientRequestCheckIn::messageType, workfileName)) return;
        ArchiveRecord record(response.summary);
        std::optional<WorkfileContent> rewritten;
        std::optional<std::vector<std::uint8_t>> sent;
        if (record.getAttributes().isExpandKeywords()) {
            sent = parts.checkInContents.take(response.projectName.get(), response.appendedPath.get(),
                                                   std::string(record.getShortWorkfileName()));
            // The newest revision is the one just checked in.
            if (sent && response.hasLogfileInfo.get())
                rewritten = WorkfileContent::expanded(parts.keywords,
                                                      expansionInput(response, *sent, 0, {}), parts.log);
        }
        finishCheckIn(workfileName, record.getAttributes(), rewritten ? &*rewritten : nullptr,
                      lockedBy(session.loggedInUser(), response.summary), parts.log);
        cache->updateArchiveInfo(std::make_shared<const ArchiveRecord>(std::move(record)));
        // The workfile now holds the new revision, unless the check-in removed it.
        if (platform::files::status(workfileName))
            parts.digests.noteWritten(workfileName, std::string(response.summary.defaultRevisionString.get()),
                                                 response.summary.defaultRevisionDigest.get());
    } catch (...) {
    }
}
