#include "protocol/WireMessage.h"

std::vector<std::uint8_t> encodeMessage(const WireMessage& message) {
    ByteWriter writer;
    writer(WireInt(message.getMessageType()));
    message.write(writer);
    return writer.take();
}

void sendMessage(ByteSink& sink, const WireMessage& message) {
    std::vector<std::uint8_t> bytes = encodeMessage(message);
    sink.sendAll(bytes.data(), bytes.size());
}
