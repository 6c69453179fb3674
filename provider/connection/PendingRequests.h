// The requests of one connection whose callers wait for their transactions,
// with the workfile each names. A handler changes a file on disk (writes,
// deletes it, or changes its read-only attribute) only for a file that a
// request still awaiting its answer named: the server can never make the
// client touch a file the user did not ask about. When its transaction
// ends the caller learns whether the request itself was answered, or only
// refused (the transaction ended without its answer, or the server sent
// an error inside it) or lost with the connection.
#pragma once

#include "platform/sync.h"
#include "protocol/WireMessage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class PendingRequests {
public:
    enum class Outcome { answered, refused, lost };
    // The server directory a request named.
    struct Directory {
        std::string projectName;
        std::string viewName;
        std::string appendedPath;
    };

    // A waited-for transaction queued with its request, before any of it is
    // sent. The request names a workfile when it is a get, a check-in, a
    // lock or an unlock.
    void add(std::int32_t transactionNumber, const ClientRequestMessage& request);
    // The handler of an answer to a request of `requestType` about the file:
    // the request's directory when such a request is still waiting (that of
    // the transaction begun last, else the oldest one, is then marked
    // answered); nothing when no request asked.
    std::optional<Directory> answer(std::int32_t requestType, const std::string& workfileName);
    // Whether answer() would find such a request, leaving it waiting.
    bool awaits(std::int32_t requestType, const std::string& workfileName);
    // The transaction's begin arrived: what the server sends until its end
    // concerns this transaction's request.
    void begin(std::int32_t transactionNumber);
    // The server's error inside the transaction begun last: its request was
    // refused, for this reason.
    void refuse(const std::string& reason);
    // The answer inside the transaction begun last could not be carried out
    // here (its workfile could not be written): its request counts as
    // refused, for this reason.
    void fail(const std::string& reason);
    // The transaction's end arrived: nothing more is answered for it.
    void end(std::int32_t transactionNumber);
    // The connection closed: every transaction still open is lost.
    void loseAll();
    // The caller, once woken: the outcome of its transaction, which leaves
    // the table. A request that names no workfile counts as answered when
    // its transaction ended on a live connection without an error from the
    // server. serverReason, when given, receives the error's text (empty
    // when there was none).
    Outcome take(std::int32_t transactionNumber, std::string* serverReason = nullptr);

private:
    struct Entry;
    // The transaction begun last, while it is open; under the lock.
    Entry* openEntry();
    // The request of that type about the file still waiting for its answer:
    // the one of the transaction begun, or else the oldest; under the lock.
    Entry* waitingEntry(std::int32_t requestType, const std::string& workfileName);

    struct Entry {
        std::int32_t requestType = 0;
        std::string workfileName;  // empty for a request that names none
        Directory directory;
        bool answered = false;
        bool ended = false;
        bool lost = false;
        bool refused = false;      // the server sent an error inside the transaction, or its answer failed here
        std::string serverReason{};  // the last such error's text
    };
    platform::CriticalSection lock;
    std::map<std::int32_t, Entry> entries;  // by transaction number, in the order they were queued
    std::optional<std::int32_t> open;        // begun and not yet ended, on the receive thread
};
