// Arbitrary bytes as the stream of responses the provider's receive thread
// reads. Reading must end in a message, a refused code or a stream failure,
// never in a crash; a message read once must write and read back to itself.
#include "protocol/MessageFactories.h"

#include <cstdlib>

namespace {

class CountingLabels final : public LabelSink {
public:
    void addLabel(const std::string& labelString) override { total += labelString.size(); }
    std::size_t total = 0;
};

void expectStable(const ServerResponseFactory& factory, const ServerResponseMessage& response) {
    std::vector<std::uint8_t> first = encodeMessage(response);
    MemoryByteSource source(first);
    ByteReader reader(source);
    auto again = factory.createResponse(reader);
    if (!again || !source.atEnd() || encodeMessage(*again) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source(data, size);
    CountingLabels labels;
    ByteReader reader(source, &labels);
    ServerResponseFactory factory([](const std::string&) {});
    try {
        while (auto response = factory.createResponse(reader)) expectStable(factory, *response);
    } catch (const WireStreamException&) {
        // A stream failure: the connection would end here.
    }
    return 0;
}
