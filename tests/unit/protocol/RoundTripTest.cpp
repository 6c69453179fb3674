// Each message written by one side reads back, on the other, with every field
// it was given: requests from the provider to the server, responses and
// notifications from the server to the provider.
#include "SampleMessages.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>

namespace {

template <class Message>
std::set<std::int32_t> codesOf(const std::vector<std::unique_ptr<Message>>& messages) {
    std::set<std::int32_t> codes;
    for (const auto& message : messages) codes.insert(message->getMessageType());
    return codes;
}

template <class Message>
Bytes streamOf(const std::vector<std::unique_ptr<Message>>& messages) {
    Bytes bytes;
    for (const auto& message : messages) {
        Bytes one = encodeMessage(*message);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// Gives one byte per call, the worst a socket can do.
class TrickleSource final : public ByteSource {
public:
    explicit TrickleSource(const Bytes& bytes) : bytes(bytes) {}
    std::size_t receiveSome(std::uint8_t* buffer, std::size_t) override {
        if (position == bytes.size()) throw WireStreamException("end");
        *buffer = bytes[position++];
        return 1;
    }

private:
    const Bytes& bytes;
    std::size_t position = 0;
};

// Reads every message back off one stream and checks it against the one sent:
// same class, and the same bytes when written again (the encoding of a field
// value is unique, so equal bytes mean equal fields).
template <class Message, class Read>
void expectReadBack(const std::vector<std::unique_ptr<Message>>& sent, ByteSource& source, Read read) {
    ByteReader reader(source);
    for (const auto& message : sent) {
        SCOPED_TRACE(message->getMessageType());
        std::unique_ptr<Message> received = read(reader);
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(typeid(*received), typeid(*message));
        EXPECT_EQ(hexText(encodeMessage(*received)), hexText(encodeMessage(*message)));
    }
}

TEST(RoundTrip, TheSamplesCoverEveryMessageType) {
    EXPECT_EQ(codesOf(sampleRequests()), (std::set<std::int32_t>{5, 6, 7, 10, 40, 50, 55, 60, 70, 80, 110, 120, 200, 9000}));
    EXPECT_EQ(codesOf(sampleResponses()),
              (std::set<std::int32_t>{10005, 10006, 10010, 10040, 10050, 10055, 10060, 10070, 10080, 10110, 10200, 10210,
                                      10500, 13010, 13020, 14000, 16000, 16010, 16020, 16030, 16040, 16070, 16080, 16090,
                                      16100, 19000}));
}

TEST(RoundTrip, RequestsReadBackOnTheServer) {
    auto requests = sampleRequests();
    Bytes bytes = streamOf(requests);
    ClientRequestFactory factory;
    MemoryByteSource source(bytes);
    expectReadBack(requests, source, [&](ByteReader& reader) { return factory.createRequest(reader); });
    EXPECT_TRUE(source.atEnd());
}

TEST(RoundTrip, ResponsesReadBackInTheProvider) {
    auto responses = sampleResponses();
    Bytes bytes = streamOf(responses);
    ServerResponseFactory factory;
    MemoryByteSource source(bytes);
    expectReadBack(responses, source, [&](ByteReader& reader) { return factory.createResponse(reader); });
    EXPECT_TRUE(source.atEnd());
}

TEST(RoundTrip, MessagesSplitAtEveryByteReadBack) {
    auto responses = sampleResponses();
    Bytes bytes = streamOf(responses);
    ServerResponseFactory factory;
    TrickleSource source(bytes);
    expectReadBack(responses, source, [&](ByteReader& reader) { return factory.createResponse(reader); });
}

// A workfile several times the reader's buffer, then the next message.
TEST(RoundTrip, ContentLargerThanTheReadBufferReadsBack) {
    ServerResponseGetRevision revision;
    std::vector<std::uint8_t> content(3 * ByteReader::bufferSize + 17);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
    revision.content = content;
    revision.workfileName = "Z:\\w\\big.bin";
    ServerResponseHeartBeat heartBeat;
    heartBeat.serverName = "srv";

    Bytes bytes = encodeMessage(revision);
    Bytes after = encodeMessage(heartBeat);
    bytes.insert(bytes.end(), after.begin(), after.end());
    MemoryByteSource source(bytes);
    ByteReader reader(source);
    ServerResponseFactory factory;
    auto read = factory.createResponse(reader);
    auto* received = dynamic_cast<ServerResponseGetRevision*>(read.get());
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->content.get(), content);
    EXPECT_EQ(received->workfileName.get(), "Z:\\w\\big.bin");
    auto next = factory.createResponse(reader);
    ASSERT_NE(dynamic_cast<ServerResponseHeartBeat*>(next.get()), nullptr);
    EXPECT_TRUE(source.atEnd());
}

// Stands in for the socket: counts the sends.
class CountingSink final : public ByteSink {
public:
    void sendAll(const std::uint8_t* data, std::size_t length) override {
        ++sends;
        bytes.assign(data, data + length);
    }
    int sends = 0;
    Bytes bytes;
};

TEST(RoundTrip, EveryMessageLeavesInOneSend) {
    auto requests = sampleRequests();
    auto responses = sampleResponses();
    std::vector<const WireMessage*> messages;
    for (const auto& request : requests) messages.push_back(request.get());
    for (const auto& response : responses) messages.push_back(response.get());
    for (const WireMessage* message : messages) {
        SCOPED_TRACE(message->getMessageType());
        CountingSink sink;
        sendMessage(sink, *message);
        EXPECT_EQ(sink.sends, 1);
        EXPECT_EQ(sink.bytes, encodeMessage(*message));
    }
}

}  // namespace

// A summary holds its short workfile name and tip revision in place up to 28
// bytes and on the heap beyond: on either side of that bound the text reads
// as sent (up to a zero byte), survives copies, moves and assignments of the
// summary, and of a part of itself, and writes back as the bytes it came in.
TEST(RoundTrip, SummaryTextsHeldInPlaceOrNotReadBack) {
    const std::string name28(28, 'n');
    const std::string name29 = std::string(25, 'n') + ".cpp";
    const std::string name300(300, 'x');
    for (const std::string& name : {std::string(), std::string("a.c"), name28, name29, name300}) {
        SCOPED_TRACE(name.size());
        const std::string revision = name.empty() ? "1.1" : "1.2." + name;
        auto summaryBytes = [&](std::string_view sentName) -> Bytes {
            return RawBytes().texts({sentName, ""}).int32(0).texts({"", revision, "", ""}).int32(0)
                .int32(0).int32(0).int32(0).byte(0).int32(0).int32(0);
        };
        Bytes bytes = RawBytes().int32(10070).texts(3, "t").int32(0).int32(1).append(summaryBytes(name + '\0' + "tail"));
        MemoryByteSource source(bytes);
        ByteReader reader(source);
        auto message = ServerResponseFactory().createResponse(reader);
        ASSERT_NE(message, nullptr);
        SkinnyLogfileInfo summary = std::move(static_cast<ServerResponseRegisterClientListener&>(*message).summaries.at(0));
        message.reset();
        EXPECT_EQ(summary.shortWorkfileName.get(), name);
        EXPECT_EQ(summary.defaultRevisionString.get(), revision);

        SkinnyLogfileInfo copy = summary;
        SkinnyLogfileInfo moved = std::move(summary);
        summary = copy;
        SkinnyLogfileInfo& same = copy;
        copy = same;
        SkinnyLogfileInfo& alsoMoved = moved;
        moved = std::move(alsoMoved);
        for (const SkinnyLogfileInfo* held : {&summary, &copy, &moved}) {
            EXPECT_EQ(held->shortWorkfileName.get(), name);
            EXPECT_EQ(held->defaultRevisionString.get(), revision);
            ByteWriter writer;
            writer(*held);
            EXPECT_EQ(hexText(writer.take()), hexText(summaryBytes(name)));
        }
        copy.shortWorkfileName.set(copy.defaultRevisionString.get().substr(2));
        copy.defaultRevisionString.set(copy.defaultRevisionString.get().substr(2));
        EXPECT_EQ(copy.shortWorkfileName.get(), revision.substr(2));
        EXPECT_EQ(copy.defaultRevisionString.get(), revision.substr(2));
        copy.defaultRevisionString.set(copy.defaultRevisionString.get().substr(copy.defaultRevisionString.get().size() - 1));
        EXPECT_EQ(copy.defaultRevisionString.get(), revision.substr(revision.size() - 1));
    }
}
