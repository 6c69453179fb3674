/*
 * Turns a message into bytes by running a writer over its type code and then its body; sending
 * first builds the complete buffer, then passes it on.
 */
#include "protocol/WireMessage.h"

namespace {

std::vector<std::uint8_t> encodeInto(ByteWriter writer, const WireMessage& message) {
    writer(WireInt(message.getMessageType()));
    message.write(writer);
    return writer.take();
}

}  // namespace

std::vector<std::uint8_t> encodeMessage(const WireMessage& message) { return encodeInto(ByteWriter(), message); }

std::vector<std::uint8_t> encodeMessageExactly(const WireMessage& message) {
    ByteMeasure measure;
    // The type code counts too, so the size covers everything encodeInto writes.
    measure(WireInt(message.getMessageType()));
    message.write(measure);
    return encodeInto(ByteWriter(measure.size()), message);
}

void sendMessage(ByteSink& sink, const WireMessage& message) {
    std::vector<std::uint8_t> bytes = encodeMessage(message);
    sink.sendAll(bytes.data(), bytes.size());
}
