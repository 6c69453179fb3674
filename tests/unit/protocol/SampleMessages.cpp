/*
 * Builds one filled instance or more of each request and response type, for the tests that encode,
 * decode and cut messages short. A filler walks the fields of each message and draws values from a
 * running counter, whose start comes from a seed raised for each message. The two public functions
 * first restart that seed, so repeated calls give equal messages. They then add variants by hand
 * for the branches the filler cannot reach: absent parts, a zero depth and an empty list.
 */
#include "SampleMessages.h"

#include <string>

namespace {

// Gives every field it visits a value of its own; lists get two elements,
// counted fields as many as their count says, flags are true so that every
// conditional field is present.
class SampleFiller {
public:
    // Seed 3 makes the first counted value 3001, so values of different messages stay apart while
    // a message draws fewer than 1000 of them.
    explicit SampleFiller(int seed) : next(seed * 1000) {}

    void operator()(WireInt& value) { value.set(++next); }
    // Stays within 1 to 4, so that a short used as a count in repeat is never zero and keeps its
    // vector small: 1001 % 4 + 1 gives 2.
    void operator()(WireShort& value) { value.set(static_cast<std::int16_t>(++next % 4 + 1)); }
    void operator()(WireBool& value) { value.set(true); }
    void operator()(WireByte& value) { value.set(static_cast<std::uint8_t>(++next % 200 + 1)); }
    void operator()(WireDate& value) { value.set(1700000000 + ++next); }
    void operator()(WireString& value) { value.set(text()); }
    void operator()(WireInlineString& value) { value.set(text()); }
    void operator()(WireByteArray& value) {
        ++next;
        // Low byte of the counter, a zero, 0xff, then the next higher byte: 1001 (0x03E9) gives E9
        // 00 FF 03. A zero inside the content shows up code that would stop at it.
        value.set({static_cast<std::uint8_t>(next), 0, 0xff, static_cast<std::uint8_t>(next >> 8)});
    }
    void operator()(WireDigest& value) {
        ++next;
        value.set(std::vector<std::uint8_t>{static_cast<std::uint8_t>(next), 0, 0xff, static_cast<std::uint8_t>(next >> 8)});
    }
    void operator()(WireStringList& value) { value.set({text(), text()}); }
    void operator()(WireStringMap& value) { value.set(table()); }
    void operator()(WireStringMapList& value) { value.set({table(), table()}); }

    // Takes whatever has a fields method accepting this filler, messages included. The record
    // hands its members back to these overloads, so nested records are filled by recursion, in the
    // order fields visits them.
    template <class Record>
        requires requires(Record& record, SampleFiller& filler) { record.fields(filler); }
    void operator()(Record& record) {
        record.fields(*this);
    }

    template <class Element>
    void list(std::vector<Element>& elements) {
        elements.resize(2);
        for (Element& element : elements) (*this)(element);
    }

    // Reads the count as it stands, so fields must visit the count before the elements; otherwise
    // the vector would not match the count later written.
    template <class Count, class Element>
    void repeat(const Count& count, std::vector<Element>& elements) {
        elements.resize(static_cast<std::size_t>(count.get()));
        for (Element& element : elements) (*this)(element);
    }

private:
    std::string text() { return "text " + std::to_string(++next); }
    // Each call of text gives a new string, so the keys differ and the table keeps both entries.
    std::map<std::string, std::string> table() { return {{text(), text()}, {text(), text()}}; }

    int next;
};

// Shared by all calls of filled; the sample functions set it before building anything.
int seed = 0;

template <class Message>
std::unique_ptr<Message> filled() {
    auto message = std::make_unique<Message>();
    SampleFiller filler(++seed);
    filler(*message);
    return message;
}

// The second revision has no optional data.
LogfileInfo withoutOptionalData(LogfileInfo info) {
    // Works on the by-value copy; at(1) throws unless there are two revisions. The first one keeps
    // its optional data, so one message covers both cases.
    RevisionHeader& revision = info.revisions.revisionHeaders.at(1);
    revision.hasOptionalData = 0;
    revision.optionalData = {};
    return info;
}

// The fold runs from left to right, so the order of the type arguments decides both the order of
// the messages and their seeds.
template <class Base, class... Messages>
std::vector<std::unique_ptr<Base>> filledOfEach() {
    std::vector<std::unique_ptr<Base>> messages;
    (messages.push_back(filled<Messages>()), ...);
    return messages;
}

}  // namespace

std::vector<std::unique_ptr<ClientRequestMessage>> sampleRequests() {
    seed = 0;
    auto requests = filledOfEach<ClientRequestMessage, ClientRequestTransactionBegin, ClientRequestTransactionEnd,
                                 ClientRequestListProjects, ClientRequestGetRevision, ClientRequestCheckIn,
                                 ClientRequestLock, ClientRequestLogin, ClientRequestUnlock,
                                 ClientRequestRegisterClientListener, ClientRequestCreateArchive,
                                 ClientRequestGetLogfileInfo, ClientRequestSetObsolete, ClientRequestRename,
                                 ClientRequestHeartBeat>();
    // The filler sets flags to true, so the form without attributes needs a second message of this
    // type.
    auto withoutAttributes = filled<ClientRequestCreateArchive>();
    withoutAttributes->commandArgs.attributesGiven = false;
    withoutAttributes->commandArgs.attributeBits = {};
    requests.push_back(std::move(withoutAttributes));
    return requests;
}

std::vector<std::unique_ptr<ServerResponseMessage>> sampleResponses() {
    seed = 100;
    auto responses = filledOfEach<
        ServerResponseMessage, ServerResponseTransactionBegin, ServerResponseTransactionEnd, ServerResponseLock,
        ServerResponseLogin, ServerResponseUnlock, ServerResponseRegisterClientListener, ServerResponseCreateArchive,
        ServerResponseRename, ServerResponseMoveFile, ServerResponseListProjects, ServerResponseInfoMessage,
        ServerResponseError, ServerResponseProjectControl, ServerNotificationCheckIn, ServerNotificationCheckOut,
        ServerNotificationCreateArchive, ServerNotificationHeaderChange, ServerNotificationArchiveUpdate,
        ServerNotificationArchiveRefresh, ServerNotificationRemove, ServerNotificationRename,
        ServerNotificationMoveFile, ServerResponseHeartBeat>();

    // Types with a conditional part are left out of the list above and built here, once with the
    // logfile info and once without it.
    auto revision = filled<ServerResponseGetRevision>();
    revision->logfileInfo = withoutOptionalData(revision->logfileInfo);
    responses.push_back(std::move(revision));
    auto revisionAlone = filled<ServerResponseGetRevision>();
    revisionAlone->hasLogfileInfo = false;
    revisionAlone->logfileInfo = {};
    responses.push_back(std::move(revisionAlone));

    auto checkIn = filled<ServerResponseCheckIn>();
    checkIn->logfileInfo = withoutOptionalData(checkIn->logfileInfo);
    responses.push_back(std::move(checkIn));
    auto checkInAlone = filled<ServerResponseCheckIn>();
    checkInAlone->hasLogfileInfo = false;
    checkInAlone->logfileInfo = {};
    // Emptied as well here, so that the message without logfile info carries no leftover revision
    // pair.
    checkInAlone->revisionPair = {};
    responses.push_back(std::move(checkInAlone));

    // No default branch in the header: the label count follows it directly.
    auto logfileInfo = filled<ServerResponseGetLogfileInfo>();
    // The filler never gives a number the value 0, so this case has to be set by hand.
    logfileInfo->logfileInfo.header.logfileHeader.descriptorDepth = 0;
    logfileInfo->logfileInfo.header.defaultBranch = {};
    responses.push_back(std::move(logfileInfo));

    // The filler puts at least one element in a list, so the listing without summaries is made by
    // clearing a filled one.
    auto emptyListing = filled<ServerResponseRegisterClientListener>();
    emptyListing->summaries.clear();
    responses.push_back(std::move(emptyListing));
    return responses;
}
