#include "protocol/WireMessage.h"

std::vector<std::uint8_t> encodeMessage(const WireMessage& message) {
    const WireInt type(message.getMessageType());
    ByteWriter measure(ByteWriter::measuring);
    measure(type);
    message.write(measure);
    ByteWriter writer(ByteWriter::writing, measure.size());
    writer(type);
    message.write(writer);
    return writer.take();
}

void sendMessage(ByteSink& sink, const WireMessage& message) {
    std::vector<std::uint8_t> bytes = encodeMessage(message);
    sink.sendAll(bytes.data(), bytes.size());
}
