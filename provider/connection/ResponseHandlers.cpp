// What the server's answers change on the client: every handler runs on the
// receive thread, one response at a time, in arrival order.
#include "platform/files.h"
#include "provider/config/Log.h"
#include "provider/config/ServerProjectMap.h"
#include "provider/TextException.h"
#include "provider/connection/ClientSocket.h"
#include "provider/cache/DirectoryRegistry.h"

#include <map>

// Notification must be the type whose messageType the caller has just matched, since the cast is
// unchecked. The template lets notifications that share these four fields go through one call to
// storeSummary().
template <class Notification>
void ClientSocket::storeNotifiedSummary(ServerResponseMessage& response, const char* logFormat) {
    auto& notification = static_cast<Notification&>(response);
    storeSummary(logFormat, notification.projectName.get(), notification.viewName.get(),
                 notification.appendedPath.get(), notification.summary);
}

// Picks the handler by the type number, which is also what makes each static_cast below valid.
// `streamed` matters to a get's answer alone; with any other message it is simply destroyed on
// return.
void ClientSocket::handleResponseMessage(ServerResponseMessage& response, std::unique_ptr<StreamedRevision> streamed) {
    switch (response.getMessageType()) {
    case ServerResponseTransactionEnd::messageType:
        // A caller in exchangeAll() sleeps until its transaction completes and then takes the
        // outcome, so the answer or error must have been handled before this end. Arrival order on
        // the one receive thread gives that.
        wakeTransaction(static_cast<ServerResponseTransactionEnd&>(response).transactionNumber.get());
        break;
    case ServerResponseLock::messageType:
        handleLock(static_cast<ServerResponseLock&>(response));
        break;
    case ServerResponseGetRevision::messageType:
        // Ownership of the streamed revision passes to the handler here.
        handleGetRevision(static_cast<ServerResponseGetRevision&>(response), std::move(streamed));
        break;
    case ServerResponseCheckIn::messageType:
        handleCheckIn(static_cast<ServerResponseCheckIn&>(response));
        break;
    case ServerResponseLogin::messageType:
        handleLogin(static_cast<ServerResponseLogin&>(response));
        break;
    case ServerResponseUnlock::messageType:
        handleUnlock(static_cast<ServerResponseUnlock&>(response));
        break;
    case ServerResponseRegisterClientListener::messageType:
        handleListener(static_cast<ServerResponseRegisterClientListener&>(response));
        break;
    case ServerResponseCreateArchive::messageType: {
        auto& created = static_cast<ServerResponseCreateArchive&>(response);
        // Unlike a lock's answer, this one carries its own directory, so no pending request has to
        // be looked up for it.
        storeSummary("Received create response for for: %s", created.projectName.get(), created.viewName.get(),
                     created.appendedPath.get(), created.summary);
        break;
    }
    case ServerResponseGetLogfileInfo::messageType:
        handleLogfileInfo(static_cast<ServerResponseGetLogfileInfo&>(response));
        break;
    case ServerResponseListProjects::messageType:
        handleListProjects(static_cast<ServerResponseListProjects&>(response));
        break;
    case ServerResponseInfoMessage::messageType: {
        auto& info = static_cast<ServerResponseInfoMessage&>(response);
        logLine(formatText("Response message: %s: '%s' for file: %s/%s", info.messagePrefix.get().c_str(),
                                    info.message.get().c_str(), info.appendedPath.get().c_str(),
                                    info.shortWorkfileName.get().c_str()));
        break;
    }
    case ServerResponseError::messageType: {
        auto& error = static_cast<ServerResponseError&>(response);
        logLine(formatText("Response error message: '%s' for project directory: %s/%s",
                                    error.errorMessage.get().c_str(), error.projectName.get().c_str(),
                                    error.appendedPath.get().c_str()));
        // The reason is kept for the caller of the transaction now open. With none open, or one
        // that nobody waits for, the log line is all that remains of the error. The transaction is
        // not ended by this; its end still has to arrive.
        pending.refuse(error.errorMessage.get());
        break;
    }
    case ServerResponseHeartBeat::messageType:
        // One answer clears the whole count, however many heartbeats had gone unanswered.
        unansweredHeartbeats = 0;
        logLine("Received heartbeat response from server: " +
                         static_cast<ServerResponseHeartBeat&>(response).serverName.get());
        break;
    case ServerResponseTransactionBegin::messageType:
        // Has to be recorded before the messages that follow it are handled: refuse() and fail()
        // act on the open transaction only, and answer() prefers it to older requests.
        pending.begin(static_cast<ServerResponseTransactionBegin&>(response).transactionNumber.get());
        break;
    // Nothing is changed for these answers, but they must be listed, or they would fall to the
    // default and close the connection.
    case ServerResponseRename::messageType:
    case ServerResponseMoveFile::messageType:
    case ServerResponseProjectControl::messageType:
        break;
    case ServerNotificationCheckIn::messageType:
        storeNotifiedSummary<ServerNotificationCheckIn>(response, "Received checkin notify for for: %s");
        break;
    case ServerNotificationCheckOut::messageType:
        storeNotifiedSummary<ServerNotificationCheckOut>(response, "Received checkout notify for for: %s");
        break;
    case ServerNotificationCreateArchive::messageType:
        storeNotifiedSummary<ServerNotificationCreateArchive>(response, "Received create notify for for: %s");
        break;
    case ServerNotificationHeaderChange::messageType:
        storeNotifiedSummary<ServerNotificationHeaderChange>(response, "Received header change notify for for: %s");
        break;
    case ServerNotificationArchiveUpdate::messageType:
        storeNotifiedSummary<ServerNotificationArchiveUpdate>(response, nullptr);
        break;
    case ServerNotificationArchiveRefresh::messageType:
        storeNotifiedSummary<ServerNotificationArchiveRefresh>(response, nullptr);
        break;
    case ServerNotificationRemove::messageType:
        handleRemove(static_cast<ServerNotificationRemove&>(response));
        break;
    case ServerNotificationRename::messageType:
        handleRename(static_cast<ServerNotificationRename&>(response));
        break;
    case ServerNotificationMoveFile::messageType:
        handleMoveFile(static_cast<ServerNotificationMoveFile&>(response));
        break;
    // A type without a case ends the connection, so any message the server may send needs one
    // here, even if it is to be ignored.
    default:
        logLine(formatText("Unexpected message type in ClientSocket::handleResponseMessage: %d",
                                    response.getMessageType()));
        closeConnection();
    }
}

// Both results must be true for the login to count as accepted. The session is told first and the
// project list asked for afterwards; logIn() finishes only when that list has arrived. A login
// repeated after a reconnection comes this way too, so the list is fetched again then.
void ClientSocket::handleLogin(const ServerResponseLogin& response) {
    if (response.loginResult.get() && response.secondLoginResult.get()) {
        session.loginAnswered(true, {});
        auto request = std::make_unique<ClientRequestListProjects>();
        request->serverName = response.serverName;
        // Queued and not waited for: this is the receive thread, which must return to read the
        // answer. handleListProjects() picks it up.
        queueMessage(std::move(request));
    } else {
        session.loginAnswered(false, response.failureReason.get());
    }
}

// Marks the waiting request answered, sets the file's read-only attribute if its archive asks for
// that, and then puts the answer's summary into the directory's cache. When the directory has no
// cache, none of this happens.
void ClientSocket::handleUnlock(const ServerResponseUnlock& response) {
    DirectoryManagerProxy* cache = parts.directories.fetch(response.projectName.get(), response.viewName.get(),
                                                               response.appendedPath.get());
    if (!cache) return;
    logLine("Received unlock response for for: " + response.shortWorkfileName.get());
    // Comes before any change to the file, because the path is the server's word until a waiting
    // unlock request is found to have named it.
    if (!asked(ClientRequestUnlock::messageType, response.workfileName.get())) return;
    // The record cached before this answer decides on the protection, so it is looked up ahead of
    // the update below. A file without a record keeps its attribute as it is.
    ArchiveRecordPtr record = cache->findArchiveInfo(response.shortWorkfileName.get());
    if (record && record->getAttributes().isProtectWorkfile())
        platform::files::setReadOnly(response.workfileName.get(), true);
    // The caller reads from the answer itself whether the lock went.
    cache->updateArchiveInfo(std::make_shared<const ArchiveRecord>(response.summary));
}

// The answer names no directory: the request it answers does.
void ClientSocket::handleLock(const ServerResponseLock& response) {
    const std::string& workfileName = response.workfileName.get();
    auto directory = asked(ClientRequestLock::messageType, workfileName);
    if (!directory) return;
    // Reached only when a waiting lock request named this very path; the file becomes writable so
    // that the lock's holder can edit it.
    platform::files::setReadOnly(workfileName, false);
    storeSummary(nullptr, directory->projectName, directory->viewName, directory->appendedPath, response.summary);
}

// Finds the waiting request and marks it answered in one step, so a handler should call it once
// for each response: a second call could use up another request for the same file. An empty result
// means the handler must leave the file alone.
std::optional<PendingRequests::Directory> ClientSocket::asked(std::int32_t requestType,
                                                             const std::string& workfileName) {
    auto directory = pending.answer(requestType, workfileName);
    if (!directory)
        logLine(formatText("Ignored an answer about a file no request named: %s", workfileName.c_str()));
    return directory;
}

// Takes the response by non-const reference because it empties the list of summaries. The complete
// set of records is built first and handed to the cache in a single call; an empty listing is
// passed on as well.
void ClientSocket::handleListener(ServerResponseRegisterClientListener& response) {
    DirectoryManagerProxy* cache = parts.directories.fetch(response.projectName.get(), response.viewName.get(),
                                                               response.appendedPath.get());
    if (!cache) return;
    logLine(formatText("Received listener info for %ld files for: %s::%s::%s",
                                static_cast<long>(response.summaries.size()), response.projectName.get().c_str(),
                                response.viewName.get().c_str(), response.appendedPath.get().c_str()));
    // The listing's summaries move into the cache: no copies.
    std::vector<ArchiveRecordPtr> records;
    // Sized once up front, so the vector does not reallocate while it fills.
    records.reserve(response.summaries.size());
    for (SkinnyLogfileInfo& summary : response.summaries)
        records.push_back(std::make_shared<const ArchiveRecord>(std::move(summary)));
    // The summaries are moved-from by now, and clearing them keeps later code from reading them as
    // data.
    response.summaries.clear();
    cache->replaceArchiveInfos(std::move(records));
}

// Finds the entry by directory and short file name. No file on disk is touched here, so asked() is
// not needed; it could not match either, as the pending table keeps file names just for gets,
// check-ins, locks and unlocks.
void ClientSocket::handleLogfileInfo(const ServerResponseGetLogfileInfo& response) {
    DirectoryManagerProxy* cache = parts.directories.fetch(response.projectName.get(), response.viewName.get(),
                                                               response.appendedPath.get());
    if (!cache) return;
    logLine("Received get logfile info response for for: " + response.shortWorkfileName.get());
    cache->attachLogfileInfo(response.shortWorkfileName.get(), response.logfileInfo);
}

// Names and property tables are parallel lists, paired by index. Three names with two tables are
// rejected, while two names with three tables use the first two and ignore the last.
void ClientSocket::handleListProjects(const ServerResponseListProjects& response) {
    const auto& names = response.projectNames.get();
    const auto& properties = response.projectProperties.get();
    // Checked before the loop, so a malformed list adds no project at all and is not announced to
    // the session.
    if (properties.size() < names.size())
        throw TextException("Malformed project list: fewer property tables than projects");
    for (std::size_t i = 0; i < names.size(); ++i)
        parts.serverProjects.addProject(names[i], properties[i]);
    // Last, because logIn() may return as soon as this is signalled, and its caller should then
    // find every project in place.
    session.projectListArrived();
}
