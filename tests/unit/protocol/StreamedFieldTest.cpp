// A byte array received as the peer announced it: one buffer of its size, or
// the pieces handed to a sink chosen for that field of that message, with
// everything around it decoded as usual.
#include "WireBytes.h"

#include "protocol/MessageFactories.h"

#include <gtest/gtest.h>

namespace {

// Delivers at most a few bytes per call, as a slow link does.
class TrickleSource final : public ByteSource {
public:
    explicit TrickleSource(const Bytes& bytes, std::size_t most = 1000) : bytes(bytes), most(most) {}
    std::size_t receiveSome(std::uint8_t* buffer, std::size_t capacity) override {
        if (position == bytes.size()) throw WireStreamException("End of the byte stream");
        std::size_t count = std::min({capacity, most, bytes.size() - position});
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer);
        position += count;
        return count;
    }

private:
    const Bytes& bytes;
    const std::size_t most;
    std::size_t position = 0;
};

class CollectingSink final : public ByteArraySink {
public:
    explicit CollectingSink(bool takes = true) : takes(takes) {}
    bool begin(std::size_t length) override {
        announced.push_back(length);
        return takes;
    }
    void append(const std::uint8_t* data, std::size_t length) override {
        collected.insert(collected.end(), data, data + length);
        ++pieces;
    }

    const bool takes;
    std::vector<std::size_t> announced;
    Bytes collected;
    int pieces = 0;
};

Bytes content(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

ServerResponseGetRevision answerWith(const Bytes& bytes) {
    ServerResponseGetRevision answer;
    answer.workfileName = "C:\\work\\big.bin";
    answer.revisionString = "1.4";
    answer.summary.shortWorkfileName = "big.bin";
    answer.content = bytes;
    answer.hasLogfileInfo = true;
    answer.logfileInfo.header.owner = "alice";
    return answer;
}

FieldStreaming contentTo(CollectingSink& sink) {
    return [&sink](ServerResponseMessage& message) -> StreamedField {
        if (message.getMessageType() != ServerResponseGetRevision::messageType) return {};
        return {&static_cast<ServerResponseGetRevision&>(message).content, &sink};
    };
}

const ServerResponseGetRevision& asAnswer(const std::unique_ptr<ServerResponseMessage>& message) {
    EXPECT_TRUE(message);
    EXPECT_EQ(message->getMessageType(), ServerResponseGetRevision::messageType);
    return static_cast<const ServerResponseGetRevision&>(*message);
}

}  // namespace

// Far larger than the reader's buffer and arriving in small pieces: its
// buffer is allocated once, at the announced size.
TEST(ByteArrayReading, ALargeArrayGoesIntoOneBufferOfItsSize) {
    for (std::size_t size : {ByteReader::bufferSize - 1, ByteReader::bufferSize + 1, std::size_t{5} << 20}) {
        SCOPED_TRACE(size);
        const Bytes bytes = encodeMessage(answerWith(content(size)));
        TrickleSource source(bytes);
        ByteReader reader(source);
        auto message = ServerResponseFactory().createResponse(reader);
        const auto& read = asAnswer(message).content.get();
        EXPECT_TRUE(read == content(size));
        EXPECT_EQ(read.capacity(), size);
    }
}

// The sink takes the content in pieces and the answer's content stays
// empty; the fields after it are read all the same, and the message after
// it is read as usual.
TEST(ByteArrayReading, TheChosenFieldGoesToItsSinkAndEverythingElseIsRead) {
    const Bytes large = content((3u << 20) + 5);
    Bytes bytes = encodeMessage(answerWith(large));
    const Bytes next = encodeMessage(answerWith(content(10)));
    bytes.insert(bytes.end(), next.begin(), next.end());
    TrickleSource source(bytes, 100000);
    ByteReader reader(source);
    CollectingSink sink;
    ServerResponseFactory factory;

    auto first = factory.createResponse(reader, contentTo(sink));
    const auto& streamed = asAnswer(first);
    EXPECT_EQ(sink.announced, std::vector<std::size_t>{large.size()});
    EXPECT_TRUE(sink.collected == large);
    EXPECT_GT(sink.pieces, 1);
    EXPECT_TRUE(streamed.content.get().empty());
    EXPECT_EQ(streamed.revisionString.get(), "1.4");
    EXPECT_TRUE(streamed.hasLogfileInfo.get());
    EXPECT_EQ(streamed.logfileInfo.header.owner.get(), "alice");

    // No field is chosen for the next one.
    auto second = factory.createResponse(reader);
    EXPECT_TRUE(asAnswer(second).content.get() == content(10));
    EXPECT_EQ(sink.announced.size(), 1u);
}

// A sink that declines leaves the field to be read into itself.
TEST(ByteArrayReading, ADecliningSinkLeavesTheContentInTheAnswer) {
    const Bytes bytes = encodeMessage(answerWith(content(70000)));
    MemoryByteSource source(bytes);
    ByteReader reader(source);
    CollectingSink sink(false);
    auto message = ServerResponseFactory().createResponse(reader, contentTo(sink));
    EXPECT_TRUE(asAnswer(message).content.get() == content(70000));
    EXPECT_EQ(sink.announced, std::vector<std::size_t>{70000});
    EXPECT_TRUE(sink.collected.empty());
}

// A length over the bound, or negative, fails the stream before the sink
// hears of it or anything is allocated for it.
TEST(ByteArrayReading, ALengthOutOfBoundsNeverReachesTheSink) {
    for (std::int32_t length : {WireLimits::maxByteArrayLength + 1, -1}) {
        SCOPED_TRACE(length);
        Bytes bytes = RawBytes().int32(10010).texts(7, "t").texts(8, "").int32(length).append(Bytes(64, 0));
        MemoryByteSource source(bytes);
        ByteReader reader(source);
        CollectingSink sink;
        EXPECT_THROW(ServerResponseFactory().createResponse(reader, contentTo(sink)), WireStreamException);
        EXPECT_TRUE(sink.announced.empty());
    }
}
