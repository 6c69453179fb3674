// Reading whole messages off a stream: the provider reads responses, the
// server reads requests. Each factory reads the type code, builds the message
// of that code and lets it read its fields.
#pragma once

#include "protocol/Notifications.h"
#include "protocol/Requests.h"
#include "protocol/Responses.h"

#include <functional>
#include <memory>
#include <string>

// Where a factory reports a type code it does not know.
using WireLog = std::function<void(const std::string& text)>;
// Chooses, for a message about to be read, the field that goes to a sink.
using FieldStreaming = std::function<StreamedField(ServerResponseMessage& message)>;

class ServerResponseFactory {
public:
    explicit ServerResponseFactory(WireLog log = {}) : log(std::move(log)) {}

    // The next response or notification, completely read. For a code that is
    // none of the 26 it logs "Unsupported response message received: %d" and
    // returns nothing; the rest of that message stays unread, so the stream
    // is lost. Stream failures propagate as exceptions. `streaming`, when
    // given, sees the message before its fields are read and may choose one
    // of its byte arrays to go to a sink as it arrives.
    std::unique_ptr<ServerResponseMessage> createResponse(ByteReader& reader,
                                                          const FieldStreaming& streaming = {}) const;

private:
    WireLog log;
};

class ClientRequestFactory {
public:
    explicit ClientRequestFactory(WireLog log = {}) : log(std::move(log)) {}

    // The next request, completely read. For an unknown code (ClientRequestStop
    // included, which is never sent) it logs "Unsupported request message
    // received: %d" and returns nothing, as createResponse does.
    std::unique_ptr<ClientRequestMessage> createRequest(ByteReader& reader) const;

private:
    WireLog log;
};
