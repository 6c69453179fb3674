/*
 * Keeps a table of waited-for transactions, keyed by number, and works out from what the receive
 * thread reports how each one went. An entry is filled by add() before sending, then marked by
 * answer(), refuse() or fail() while its transaction is open, closed by end() or loseAll(), and
 * removed by take() once the caller is woken. Public methods take the lock themselves; openEntry()
 * and waitingEntry() expect it held, and the pointers they return are good only while it is.
 */
#include "provider/connection/PendingRequests.h"

#include "protocol/Requests.h"

namespace {

// The cast is unchecked, so Request must be the type that the message's own type number stands
// for; the switch in directoryNamedBy() sees to that.
template <class Request>
PendingRequests::Directory directoryOf(const ClientRequestMessage& request) {
    const auto& named = static_cast<const Request&>(request);
    return {named.projectName.get(), named.viewName.get(), named.appendedPath.get()};
}

// The local file a request names, which its answer may write or change.
std::string workfileNamedBy(const ClientRequestMessage& request) {
    switch (request.getMessageType()) {
    case ClientRequestGetRevision::messageType:
        return static_cast<const ClientRequestGetRevision&>(request).commandArgs.workfileName.get();
    case ClientRequestCheckIn::messageType:
        return static_cast<const ClientRequestCheckIn&>(request).commandArgs.fullWorkfileName.get();
    case ClientRequestLock::messageType:
        return static_cast<const ClientRequestLock&>(request).commandArgs.workfileName.get();
    case ClientRequestUnlock::messageType:
        return static_cast<const ClientRequestUnlock&>(request).commandArgs.workfileName.get();
    // An empty name keeps the entry from ever matching an answer, and makes take() judge it by
    // errors alone.
    default:
        return {};
    }
}

// Covers the same four types as workfileNamedBy(); a type added to one needs adding to the other,
// or answer() would hand out an empty directory.
PendingRequests::Directory directoryNamedBy(const ClientRequestMessage& request) {
    switch (request.getMessageType()) {
    case ClientRequestGetRevision::messageType:
        return directoryOf<ClientRequestGetRevision>(request);
    case ClientRequestCheckIn::messageType:
        return directoryOf<ClientRequestCheckIn>(request);
    case ClientRequestLock::messageType:
        return directoryOf<ClientRequestLock>(request);
    case ClientRequestUnlock::messageType:
        return directoryOf<ClientRequestUnlock>(request);
    default:
        return {};
    }
}

}  // namespace

void PendingRequests::add(std::int32_t transactionNumber, const ClientRequestMessage& request) {
    platform::Lock guard(lock);
    // The names are copied out, so the entry does not depend on how long the request lives.
    entries[transactionNumber] = Entry{request.getMessageType(), workfileNamedBy(request), directoryNamedBy(request)};
}

// The answer belongs to the transaction the server has begun, when its
// request named the file; otherwise to the oldest request that did
// (transaction numbers grow, so the map's order is the order of the requests).
PendingRequests::Entry* PendingRequests::waitingEntry(std::int32_t requestType, const std::string& workfileName) {
    // Without this an empty name would equal that of entries which name no file.
    if (workfileName.empty()) return nullptr;
    auto asks = [&](const Entry& entry) {
        return !entry.ended && !entry.answered && entry.requestType == requestType &&
               entry.workfileName == workfileName;
    };
    // With locks of the same file queued as 7 and 8 and 8 begun, 8 is chosen; with neither begun,
    // 7 is.
    if (Entry* begun = openEntry(); begun && asks(*begun)) return begun;
    for (auto& [number, entry] : entries)
        if (asks(entry)) return &entry;
    return nullptr;
}

std::optional<PendingRequests::Directory> PendingRequests::answer(std::int32_t requestType,
                                                                 const std::string& workfileName) {
    platform::Lock guard(lock);
    Entry* entry = waitingEntry(requestType, workfileName);
    if (!entry) return std::nullopt;
    // An answered entry no longer matches, so a repeated answer needs another waiting request to
    // be accepted.
    entry->answered = true;
    return entry->directory;
}

bool PendingRequests::awaits(std::int32_t requestType, const std::string& workfileName) {
    platform::Lock guard(lock);
    return waitingEntry(requestType, workfileName) != nullptr;
}

// The server answers in the order of the requests and keeps a transaction's
// answers between its begin and its end, so an error between the two is the
// refusal of that transaction's request.
void PendingRequests::begin(std::int32_t transactionNumber) {
    platform::Lock guard(lock);
    open = transactionNumber;
}

// Null also when the open number has no entry, as for a transaction nobody added or one already
// taken.
PendingRequests::Entry* PendingRequests::openEntry() {
    if (!open) return nullptr;
    auto found = entries.find(*open);
    return found == entries.end() || found->second.ended ? nullptr : &found->second;
}

void PendingRequests::refuse(const std::string& reason) {
    platform::Lock guard(lock);
    if (Entry* entry = openEntry()) {
        entry->refused = true;
        entry->serverReason = reason;
    }
}

void PendingRequests::fail(const std::string& reason) {
    platform::Lock guard(lock);
    if (Entry* entry = openEntry()) {
        // answer() marked the entry before the work was tried; left set, the mark would make
        // take() report success.
        entry->answered = false;
        entry->refused = true;
        entry->serverReason = reason;
    }
}

void PendingRequests::end(std::int32_t transactionNumber) {
    platform::Lock guard(lock);
    if (open == transactionNumber) open.reset();
    // The entry stays, with its outcome, until the caller takes it.
    if (auto found = entries.find(transactionNumber); found != entries.end()) found->second.ended = true;
}

void PendingRequests::loseAll() {
    platform::Lock guard(lock);
    for (auto& [number, entry] : entries) {
        // Entries that ended earlier keep their real outcome even if not yet taken.
        if (!entry.ended) entry.lost = entry.ended = true;
    }
}

PendingRequests::Outcome PendingRequests::take(std::int32_t transactionNumber, std::string* serverReason) {
    platform::Lock guard(lock);
    auto found = entries.find(transactionNumber);
    if (found == entries.end()) return Outcome::lost;
    Entry entry = std::move(found->second);
    entries.erase(found);
    if (serverReason) *serverReason = entry.serverReason;
    if (entry.lost || !entry.ended) return Outcome::lost;
    // A get that ended without an answer is refused even when no error came, and then the reason
    // is empty. An error that refuse() records after the answer does not undo it.
    bool answered = entry.workfileName.empty() ? !entry.refused : entry.answered;
    return answered ? Outcome::answered : Outcome::refused;
}
