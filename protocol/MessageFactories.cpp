/*
 * Turns the next type code on a stream into a filled message object. Both factories share one
 * template and differ in the list of types they pass, which alone decides the codes they accept.
 * The code is consumed first, then the matching message is built empty, and only then does it read
 * its own fields from the same reader.
 */
#include "protocol/MessageFactories.h"

namespace {

// A field chosen for a sink belongs to one message: the choice ends with it.
struct StreamingChoice {
    ByteReader& reader;
    ~StreamingChoice() { reader.stream({}); }
};

template <class Base, class... Messages>
std::unique_ptr<Base> createMessage(ByteReader& reader, const WireLog& log, const char* unsupported,
                                    const std::function<StreamedField(Base&)>& streaming = {}) {
    WireInt code;
    reader(code);
    // The code is compared with each listed type in turn without stopping at a match, so codes
    // must be distinct: 10050 builds a ServerResponseLock, and a second type with 10050 would
    // replace it.
    std::unique_ptr<Base> message;
    ((code.get() == Messages::messageType ? void(message = std::make_unique<Messages>()) : void()), ...);
    if (!message) {
        if (log) log(unsupported + std::to_string(code.get()));
        return nullptr;
    }
    // Declared after message, so it is destroyed first: when choosing or reading throws, the
    // reader drops the choice before the message is freed.
    StreamingChoice choice{reader};
    // The choice needs the built message and must be set before read() reaches the chosen field.
    if (streaming) reader.stream(streaming(*message));
    message->read(reader);
    return message;
}

}  // namespace

std::unique_ptr<ServerResponseMessage> ServerResponseFactory::createResponse(ByteReader& reader,
                                                                           const FieldStreaming& streaming) const {
    // A response type left out of this list is reported as unsupported.
    return createMessage<ServerResponseMessage, ServerResponseTransactionBegin, ServerResponseTransactionEnd,
                         ServerResponseGetRevision, ServerResponseCheckIn, ServerResponseLock, ServerResponseLogin,
                         ServerResponseUnlock, ServerResponseRegisterClientListener, ServerResponseCreateArchive,
                         ServerResponseGetLogfileInfo, ServerResponseRename, ServerResponseMoveFile,
                         ServerResponseListProjects, ServerResponseInfoMessage, ServerResponseError,
                         ServerResponseProjectControl, ServerNotificationCheckIn, ServerNotificationCheckOut,
                         ServerNotificationCreateArchive, ServerNotificationHeaderChange,
                         ServerNotificationArchiveUpdate, ServerNotificationArchiveRefresh, ServerNotificationRemove,
                         ServerNotificationRename, ServerNotificationMoveFile, ServerResponseHeartBeat>(
        reader, log, "Unsupported response message received: ", streaming);
}

std::unique_ptr<ClientRequestMessage> ClientRequestFactory::createRequest(ByteReader& reader) const {
    // No streaming is passed, so the reader's choice is only cleared, never set, for requests.
    return createMessage<ClientRequestMessage, ClientRequestTransactionBegin, ClientRequestTransactionEnd,
                         ClientRequestListProjects, ClientRequestGetRevision, ClientRequestCheckIn, ClientRequestLock,
                         ClientRequestLogin, ClientRequestUnlock, ClientRequestRegisterClientListener,
                         ClientRequestCreateArchive, ClientRequestGetLogfileInfo, ClientRequestSetObsolete,
                         ClientRequestRename, ClientRequestHeartBeat>(reader, log,
                                                                      "Unsupported request message received: ");
}
