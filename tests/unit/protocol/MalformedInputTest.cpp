// What a broken or hostile peer can send: a message cut short, a negative or
// oversized length or count. Each is a failure of the stream, never a crash
// and never an allocation of what the peer announced.
#include "SampleMessages.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

namespace {

// The text of the stream failure that decoding the response gives, followed
// by plenty of bytes, so that the failure is the bad value's, not the end's;
// "no failure" when it decodes.
std::string responseFailure(const Bytes& response) {
    Bytes bytes = RawBytes().append(response).append(Bytes(64, 0));
    MemoryByteSource source(bytes);
    ByteReader reader(source);
    try {
        ServerResponseFactory().createResponse(reader);
    } catch (const WireStreamException& failure) {
        return failure.what();
    }
    return "no failure";
}

template <class Message, class Read>
void expectEveryPrefixFails(const std::vector<std::unique_ptr<Message>>& messages, Read read) {
    for (const auto& message : messages) {
        SCOPED_TRACE(message->getMessageType());
        Bytes bytes = encodeMessage(*message);
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            MemoryByteSource source(bytes.data(), cut);
            ByteReader reader(source);
            EXPECT_THROW(read(reader), WireStreamException) << "cut after " << cut << " of " << bytes.size();
        }
    }
}

TEST(MalformedInput, ATruncatedResponseFailsTheStream) {
    ServerResponseFactory factory;
    expectEveryPrefixFails(sampleResponses(), [&](ByteReader& reader) { factory.createResponse(reader); });
}

TEST(MalformedInput, ATruncatedRequestFailsTheStream) {
    ClientRequestFactory factory;
    expectEveryPrefixFails(sampleRequests(), [&](ByteReader& reader) { factory.createRequest(reader); });
}

// The front of a 10110 answer up to the labels of its header, which has no
// default branch.
RawBytes logfileInfoUpToLabels() {
    RawBytes bytes;
    bytes.int32(10110).text("P").text("V").text("dir").text("a.c").int32(0).shorts(15, 0);
    return bytes;
}

TEST(MalformedInput, ANegativeOrOversizedLengthOrCountFailsTheStream) {
    const std::int32_t overText = WireLimits::maxTextLength + 1;
    const std::int32_t overBytes = WireLimits::maxByteArrayLength + 1;
    const std::int32_t overCount = WireLimits::maxElementCount + 1;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"negative text length", RawBytes().int32(19000).int32(-1)},
        {"text length above the limit", RawBytes().int32(19000).int32(overText)},
        {"largest text length", RawBytes().int32(19000).int32(0x7fffffff)},
        {"negative byte array length", RawBytes().int32(10010).texts(7, "t").texts(8, "").int32(-1)},
        {"byte array length above the limit", RawBytes().int32(10010).texts(7, "t").texts(8, "").int32(overBytes)},
        {"negative table count", RawBytes().int32(10050).texts(6, "t").texts(7, "").int32(0).int32(0).int32(-2)},
        {"negative summary count", RawBytes().int32(10070).texts(3, "t").int32(0).int32(-1)},
        {"summary count above the limit", RawBytes().int32(10070).texts(3, "t").int32(0).int32(overCount)},
        {"largest summary count", RawBytes().int32(10070).texts(3, "t").int32(0).int32(0x7fffffff)},
        {"negative list count", RawBytes().int32(10500).text("srv").int32(-1)},
        {"table list count above the limit", RawBytes().int32(10500).text("srv").int32(0).int32(overCount)},
        {"negative label count", logfileInfoUpToLabels().int32(-1)},
        {"negative pair count", logfileInfoUpToLabels().int32(1).int16(-1)},
        {"negative revision count", logfileInfoUpToLabels().int32(0).texts(5, "").int32(0).int32(-1)},
        {"negative element count",
         logfileInfoUpToLabels().int32(0).texts(5, "").int32(0).int32(1).shorts(3, 0).int32(0).int32(0).int32(0).byte(0)
             .byte(0).byte(0).byte(0).shorts(5, 0).shorts(2, 0).int32(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failure = responseFailure(c.bytes);
        EXPECT_NE(failure.find("received"), std::string::npos) << failure;
    }
}

TEST(MalformedInput, TheServerRefusesAHostileLoginAndTheStopMarker) {
    std::vector<std::string> log;
    ClientRequestFactory factory([&](const std::string& text) { log.push_back(text); });

    Bytes hostile = RawBytes().int32(55).text("ann").int32(-20).append(Bytes(64, 0));
    MemoryByteSource hostileSource(hostile);
    ByteReader hostileReader(hostileSource);
    EXPECT_THROW(factory.createRequest(hostileReader), WireStreamException);

    Bytes stop = RawBytes().int32(4444);
    MemoryByteSource stopSource(stop);
    ByteReader stopReader(stopSource);
    EXPECT_EQ(factory.createRequest(stopReader), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"Unsupported request message received: 4444"});
}

TEST(MalformedInput, TheWriterRefusesWhatTheReaderWouldRefuse) {
    WireString tooLong(std::string(WireLimits::maxTextLength + 1, 'x'));
    ByteWriter writer;
    EXPECT_THROW(writer(tooLong), std::length_error);

    LabelInfo label;
    label.pairCount = 2;
    label.pairs.resize(1);
    EXPECT_THROW(writer(label), std::logic_error);
}

}  // namespace

// A summary's digest is held in place: up to the 20 bytes of SHA-1 it reads
// as sent (a shorter one compares equal to no workfile's); a longer one fails
// the stream like any length above its bound, and is never written.
TEST(MalformedInput, ASummaryDigestAboveTwentyBytesFailsTheStream) {
    auto listingWithDigest = [](std::int32_t length) {
        return RawBytes().int32(10070).texts(3, "t").int32(0).int32(1).texts(2, "").int32(0).texts(4, "").int32(0)
            .int32(length).append(Bytes(static_cast<std::size_t>(length), 0xAB)).int32(0).int32(0).byte(0)
            .int32(0).int32(0);
    };
    ServerResponseFactory factory;
    for (std::int32_t length : {0, 19, 20}) {
        SCOPED_TRACE(length);
        Bytes bytes = listingWithDigest(length);
        MemoryByteSource source(bytes);
        ByteReader reader(source);
        auto listing = factory.createResponse(reader);
        ASSERT_NE(listing, nullptr);
        const auto& summaries = static_cast<ServerResponseRegisterClientListener&>(*listing).summaries;
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(summaries[0].defaultRevisionDigest.get(), Bytes(static_cast<std::size_t>(length), 0xAB));
        EXPECT_TRUE(source.atEnd());
    }

    EXPECT_EQ(responseFailure(listingWithDigest(21)), "digest length above its limit received");

    SkinnyLogfileInfo summary;
    EXPECT_THROW(summary.defaultRevisionDigest = Bytes(21, 0xAB), std::length_error);
}

// The fields a summary holds only when present (the locker texts, the locked
// revisions) check what is announced before taking room for it, as every
// other field does.
TEST(MalformedInput, ASummaryFieldHeldOnlyWhenPresentFailsTheStreamAboveItsBound) {
    auto summaryStart = [] { return RawBytes().int32(10070).texts(3, "t").int32(0).int32(1).text("a.c"); };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* failure;
    } cases[] = {
        {"lockers text", summaryStart().int32(0x7fffffff), "text length above its limit received"},
        {"locked workfile text", summaryStart().text("ann").int32(0).texts(2, "").int32(-1),
         "Negative text length received"},
        {"locked revisions table",
         summaryStart().texts(1, "").int32(0).texts(4, "").int32(0).int32(0).int32(0x7fffffff),
         "count above its limit received"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(responseFailure(c.bytes), c.failure);
    }
}

// The texts a summary holds in place check their length before taking it, as
// every other text does.
TEST(MalformedInput, ASummaryTextHeldInPlaceFailsTheStreamAboveItsBound) {
    auto summaryStart = [] { return RawBytes().int32(10070).texts(3, "t").int32(0).int32(1); };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* failure;
    } cases[] = {
        {"short workfile name", summaryStart().int32(WireLimits::maxTextLength + 1), "text length above its limit received"},
        {"tip revision", summaryStart().text("a.c").text("").int32(0).text("").int32(-1), "Negative text length received"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(responseFailure(c.bytes), c.failure);
    }
}
