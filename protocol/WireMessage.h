// Message framing: a WireInt type code, then the message's fields in the
// order its fields() gives. Nothing else: no length, no checksum, no padding.
#pragma once

#include "protocol/ByteReader.h"
#include "protocol/ByteWriter.h"

#include <cstdint>
#include <vector>

class WireMessage {
public:
    virtual ~WireMessage() = default;
    virtual std::int32_t getMessageType() const = 0;
    // The body: every field, not the type code.
    virtual void write(ByteWriter& writer) const = 0;
    virtual void write(ByteMeasure& measure) const = 0;
    virtual void read(ByteReader& reader) = 0;
};

// Base of every request (codes below 10000).
class ClientRequestMessage : public WireMessage {};

// Base of every response and notification (10000 + the request code, 13010,
// 13020, 14000, 16000 to 16100, 19000).
class ServerResponseMessage : public WireMessage {};

// The type code and the body operations of a message class, from its fields().
template <class Message, class Base, std::int32_t code>
class MessageOf : public Base {
public:
    static constexpr std::int32_t messageType = code;

    std::int32_t getMessageType() const override { return code; }
    void write(ByteWriter& writer) const override { writer(static_cast<const Message&>(*this)); }
    void write(ByteMeasure& measure) const override { measure(static_cast<const Message&>(*this)); }
    void read(ByteReader& reader) override { reader(static_cast<Message&>(*this)); }
};

template <class Message, std::int32_t code>
using ClientRequestOf = MessageOf<Message, ClientRequestMessage, code>;
template <class Message, std::int32_t code>
using ServerResponseOf = MessageOf<Message, ServerResponseMessage, code>;

// The whole message, type code first, in one buffer.
std::vector<std::uint8_t> encodeMessage(const WireMessage& message);
// The same in a buffer allocated once at its final size, measured first: no
// reallocation leaves a copy behind, for a message that carries a secret.
std::vector<std::uint8_t> encodeMessageExactly(const WireMessage& message);

// Encodes the message and hands it to the sink in one call.
void sendMessage(ByteSink& sink, const WireMessage& message);
