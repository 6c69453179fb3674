// Byte-exact layouts: what goes on the wire for known values, and what known
// bytes read back as.
#include "WireBytes.h"

#include "protocol/MessageFactories.h"

#include <gtest/gtest.h>

namespace {

// Checks the wire format in both directions against hand-written bytes: known values are written
// and compared with hex, and known bytes are read and compared field by field. Both templates work
// on a single value, and decoded also fails when bytes are left over, so each decoding test checks
// the length too. Whole responses go through ResponseStream, which runs a ServerResponseFactory
// over one byte sequence holding several messages. Since no length precedes a message, reading one
// wrongly shifts the start of the next, and the later expectations in the same test fail.
template <class Value>
Bytes encoded(const Value& value) {
    ByteWriter writer;
    writer(value);
    return writer.take();
}

template <class Value>
Value decoded(const Bytes& bytes) {
    MemoryByteSource source(bytes);
    ByteReader reader(source);
    Value value;
    reader(value);
    EXPECT_TRUE(source.atEnd());
    return value;
}

// Takes the numbers in reading order, major first, although the wire carries the minor one first:
// element(2, -1) is expected as FF FF 00 00 02 00 00 00.
RevisionNumberElement element(std::int16_t major, std::int16_t minor) {
    RevisionNumberElement number;
    number.majorNumber = major;
    number.minorNumber = minor;
    return number;
}

// The optional fields are filled whatever the flag is. With flag 0 the expected bytes contain none
// of 5, 6 and 7, which shows that the flag alone decides whether they are written.
RevisionHeader revisionOneFour(std::uint8_t hasOptionalData) {
    RevisionHeader revision;
    revision.creatorIndex = 1;
    revision.checkInDate = 1600000000;
    revision.hasOptionalData = hasOptionalData;
    revision.revisionDescriptor.elements = {element(1, 4)};
    revision.optionalData.ignoredIntA = 5;
    revision.optionalData.ignoredIntB = 6;
    revision.optionalData.ignoredShortC = 7;
    revision.description = "fix";
    return revision;
}

// The minimal archive summary: a name, a tip revision and nothing else.
Bytes rawSummary(std::string_view name) {
    // The fields follow the order of the encoded SkinnyLogfileInfo in the layout table: name,
    // empty text, int32, empty text, default revision, two empty texts, four int32, one byte, two
    // int32. The second of those four int32 is the length of an empty digest. For "a.c" this makes
    // 59 bytes.
    return RawBytes().text(name).text("").int32(0).text("").text("1.1").text("").text("").int32(0).int32(0).int32(0).int32(0).byte(0).int32(0).int32(0);
}

// Ends just before hasOptionalData. The 01 00 is creatorIndex 1, and 00 10 5E 5F is the date
// 1600000000, or 0x5F5E1000, lowest byte first.
const char* const revisionHeaderStart =
    "00 00 | 01 00 | 00 00 | 00 00 00 00 | 00 00 00 00 | 00 10 5E 5F | 00 | 00 |";
// Its last 16 bytes are the descriptor of 1.4: two zero shorts, an element count of 1, then minor
// 4 before major 1.
const char* const revisionHeaderMiddle =
    "| 00 | 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 01 00 00 00 04 00 00 00 01 00 00 00 |";

// The flag and the optional block are passed separately, so a caller must keep them consistent:
// "00" goes with an empty block, "02" with ten bytes. The closing bytes are the description "fix"
// behind its length of 3.
std::string revisionHeaderHex(const char* hasOptionalData, const char* optionalData) {
    return std::string(revisionHeaderStart) + hasOptionalData + revisionHeaderMiddle + optionalData +
           "| 03 00 00 00 66 69 78";
}

TEST(WireLayout, EncodesAsTheTablesSay) {
    ClientRequestHeartBeat heartBeat;
    heartBeat.serverName = "srv";

    ClientRequestLogin login;
    login.userName = "ann";
    login.passwordDigest = hexBytes("da65b2d789c8e4755ffccaefdd482ef14ac16e40");  // SHA-1 of no bytes
    login.serverName = "srv";
    login.clientVersion = "$Label: 2.1.16 $";

    ServerResponseTransactionEnd end;
    end.transactionNumber = 7;
    end.serverName = "srv";

    SkinnyLogfileInfo summary;
    summary.shortWorkfileName = "a.c";
    summary.defaultRevisionString = "1.7";
    summary.attributeBits = 0x14;
    // Two bytes are enough here because the digest is written with its own length: 02 00 00 00 AB
    // CD.
    summary.defaultRevisionDigest = hexBytes("AB CD");
    summary.lockCount = 1;

    RevisionDescriptor two;
    // A minor number of -1 means that the element has no second number, so this descriptor reads
    // as "2" and names a branch.
    two.elements = {element(2, -1)};

    LabelInfo label;
    // The count is a field of its own, written ahead of the pairs, and is set by hand to match the
    // two entries below.
    label.pairCount = 2;
    label.pairs = {{1, 2}, {1, 3}};
    label.labelString = "rel";

    LogfileHeaderInfo trunkHeader;
    LogfileHeaderInfo branchHeader;
    // The depth decides whether the default branch is written. At 0, as in trunkHeader, the branch
    // takes no bytes at all, not even a zero count; at 1 its 16 bytes stand between the shorts and
    // the tail.
    branchHeader.logfileHeader.descriptorDepth = 1;
    branchHeader.defaultBranch = two;

    // The zero fields are split around the depth so that both header cases share them and differ
    // only in the depth and the branch.
    const std::string shortsUpToDepth = "00 00 00 00 00 00 00 00 00 00 00 00";
    const std::string shortsAfterDepth = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    const std::string headerTail = "00 00 00 00 | 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

    struct Case {
        const char* what;
        Bytes actual;
        std::string expected;
    };
    // Messages start with their type code as a little-endian int32: the heartbeat's 28 23 00 00 is
    // 0x2328, or 9000, and the transaction end's 16 27 00 00 is 0x2716, or 10006. Texts and byte
    // arrays carry an int32 length and no terminator. The flag value 2 in the last row must stay
    // 02 and not become 01.
    const Case cases[] = {
        {"WireInt 1", encoded(WireInt(1)), "01 00 00 00"},
        {"WireInt -1", encoded(WireInt(-1)), "FF FF FF FF"},
        {"WireShort -1", encoded(WireShort(-1)), "FF FF"},
        {"WireBool true", encoded(WireBool(true)), "01"},
        {"WireBool false", encoded(WireBool(false)), "00"},
        {"WireDate", encoded(WireDate(1600000000)), "00 10 5E 5F"},
        {"text abc", encoded(WireString("abc")), "03 00 00 00 61 62 63"},
        {"empty text", encoded(WireString()), "00 00 00 00"},
        {"empty byte array", encoded(WireByteArray()), "00 00 00 00"},
        {"string list", encoded(WireStringList({"a", "bc"})), "02 00 00 00 | 01 00 00 00 61 | 02 00 00 00 62 63"},
        {"string map", encoded(WireStringMap(std::map<std::string, std::string>{{"a", "b"}})), "01 00 00 00 | 01 00 00 00 61 | 01 00 00 00 62"},
        {"transaction begin 0 for srv", encodeMessage(ClientRequestTransactionBegin(0, "srv")),
         "05 00 00 00 | 00 00 00 00 | 03 00 00 00 73 72 76"},
        {"heartbeat for srv", encodeMessage(heartBeat), "28 23 00 00 | 03 00 00 00 | 73 72 76"},
        {"login with an empty password", encodeMessage(login),
         "37 00 00 00 | 03 00 00 00 61 6E 6E | 14 00 00 00 DA 39 A3 EE 5E 6B 4B 0D 32 55 BF EF 95 60 18 90 AF D8 07 09"
         "| 03 00 00 00 73 72 76 | 10 00 00 00 24 4C 61 62 65 6C 3A 20 32 2E 31 2E 31 36 20 24"},
        {"transaction end 7 from srv", encodeMessage(end), "16 27 00 00 | 07 00 00 00 | 03 00 00 00 73 72 76"},
        {"summary without locked revisions", encoded(summary),
         "03 00 00 00 61 2E 63 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00 | 03 00 00 00 31 2E 37 | 00 00 00 00"
         "| 00 00 00 00 | 14 00 00 00 | 02 00 00 00 AB CD | 00 00 00 00 | 01 00 00 00 | 00 | 00 00 00 00 | 00 00 00 00"},
        {"descriptor 2", encoded(two), "00 00 | 00 00 | 01 00 00 00 | FF FF 00 00 02 00 00 00"},
        {"label with two pairs", encoded(label), "02 00 | 00 00 | 00 00 | 01 00 02 00 | 01 00 03 00 | 03 00 00 00 72 65 6C"},
        {"header without a default branch", encoded(trunkHeader),
         shortsUpToDepth + "| 00 00 |" + shortsAfterDepth + "|" + headerTail},
        {"header with a default branch", encoded(branchHeader),
         shortsUpToDepth + "| 01 00 |" + shortsAfterDepth + "| 00 00 00 00 01 00 00 00 FF FF 00 00 02 00 00 00 |" + headerTail},
        {"revision without optional data", encoded(revisionOneFour(0)), revisionHeaderHex("00", "")},
        {"revision with optional data", encoded(revisionOneFour(2)),
         revisionHeaderHex("02", "05 00 00 00 06 00 00 00 07 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Expected text passes through hexBytes and back, so bars, spacing and letter case in the
        // table don't matter, and a mismatch prints as readable hex.
        EXPECT_EQ(hexText(c.actual), hexText(hexBytes(c.expected)));
    }
}

TEST(WireLayout, CreateArchiveCommandArgsEndAfterTheFlagUnlessAttributesAreGiven) {
    CreateArchiveCommandArgs args;
    args.userName = "ann";                         // u = 3
    args.fullWorkfileName = "Z:\\w\\a.c";          // f = 8
    args.archiveDescription = "Added from IDE.";  // d = 15
    args.attributeBits = 0x0214;
    // One leading byte, three texts with four length bytes each, two int32 and the flag: 1 + 7 +
    // 12 + 19 + 4 + 4 + 1 = 48. The attribute bits are already set, yet add nothing while
    // attributesGiven is false.
    EXPECT_EQ(encoded(args).size(), 1u + (4 + 3) + (4 + 8) + (4 + 15) + 4 + 4 + 1);
    EXPECT_EQ(encoded(args).back(), 0x00);

    args.attributesGiven = true;
    Bytes given = encoded(args);
    // Asserted, not merely expected, because the next line steps back three bytes from the end.
    // The attributes add two bytes, making 50.
    ASSERT_EQ(given.size(), 1u + (4 + 3) + (4 + 8) + (4 + 15) + 4 + 4 + 1 + 2);
    // The flag comes first, then 0x0214 as a short with its low byte in front.
    EXPECT_EQ(hexText(Bytes(given.end() - 3, given.end())), "01 14 02");
}

TEST(WireLayout, ValuesReadBackAsTheTablesSay) {
    // Reading accepts every nonzero byte as true, although writing true gives 01. WireByte,
    // further down, keeps the 2 as a number.
    EXPECT_TRUE(decoded<WireBool>(hexBytes("02")).get());
    EXPECT_TRUE(decoded<WireBool>(hexBytes("FF")).get());
    EXPECT_FALSE(decoded<WireBool>(hexBytes("00")).get());
    EXPECT_EQ(decoded<WireShort>(hexBytes("FF FF")).get(), -1);
    EXPECT_EQ(decoded<WireInt>(hexBytes("FE FF FF 7F")).get(), 0x7ffffffe);
    EXPECT_TRUE(decoded<WireByteArray>(hexBytes("00 00 00 00")).get().empty());
    EXPECT_EQ(decoded<WireByte>(hexBytes("02")).get(), 2);

    // A zero byte ends the text; the bytes after it are still consumed.
    EXPECT_EQ(decoded<WireString>(hexBytes("03 00 00 00 61 00 62")).get(), "a");

    // A later pair with the same key replaces the earlier value.
    auto table = decoded<WireStringMap>(
        hexBytes("02 00 00 00 | 01 00 00 00 61 | 01 00 00 00 62 | 01 00 00 00 61 | 01 00 00 00 63"));
    EXPECT_EQ(table.get(), (std::map<std::string, std::string>{{"a", "c"}}));
}

TEST(WireLayout, RevisionTexts) {
    // The minor number FF FF is -1, so the text stops after the major number.
    EXPECT_EQ(decoded<RevisionDescriptor>(hexBytes("00 00 | 00 00 | 01 00 00 00 | FF FF 00 00 02 00 00 00")).revisionString(),
              "2");
    // Each element stores its minor number first, so 2, 1 reads as "1.2" and 3, 1 as "1.3", joined
    // in element order.
    EXPECT_EQ(decoded<RevisionDescriptor>(
                  hexBytes("00 00 | 00 00 | 02 00 00 00 | 02 00 00 00 01 00 00 00 | 03 00 00 00 01 00 00 00"))
                  .revisionString(),
              "1.2.1.3");
    // Label pairs are two shorts with the major number first, unlike descriptor elements. The
    // second pair is 2 and -1, which adds only ".2" to "1.2".
    LabelInfo label = decoded<LabelInfo>(hexBytes("02 00 | 00 00 | 00 00 | 01 00 02 00 | 02 00 FF FF | 03 00 00 00 72 65 6C"));
    EXPECT_EQ(label.revisionString(), "1.2.2");
    EXPECT_EQ(label.labelString.get(), "rel");
    EXPECT_EQ(decoded<RevisionHeader>(hexBytes(revisionHeaderHex("00", ""))).revisionString(), "1.4");
}

// Reads responses off one stream as the receive thread does.
class ResponseStream {
public:
    // The source is built on the member, since the parameter of the same name may be a temporary
    // that is gone after the constructor. The logging callback keeps this, so the object has to
    // stay where it was built; a copy's factory would still log into the original.
    explicit ResponseStream(const Bytes& bytes)
        : bytes(bytes), source(this->bytes), reader(source), factory([this](const std::string& text) { log.push_back(text); }) {}

    // Reads one message and hands it over as the type the test expects. An unsupported code gives
    // a null response, and a wrong type fails the cast; both record a failure and return null, so
    // callers assert the result before using it. The bytes of a wrongly typed message are consumed
    // all the same.
    template <class Response>
    std::unique_ptr<Response> next() {
        std::unique_ptr<ServerResponseMessage> response = factory.createResponse(reader);
        auto* typed = dynamic_cast<Response*>(response.get());
        EXPECT_NE(typed, nullptr) << "code " << (response ? response->getMessageType() : 0);
        if (!typed) return nullptr;
        // Ownership moves only after the cast has succeeded. Until then response still owns the
        // message and deletes it on the early return.
        response.release();
        return std::unique_ptr<Response>(typed);
    }
    bool atEnd() const { return source.atEnd(); }

    // Members are initialized in this order, whatever the constructor's list says: source needs
    // bytes, reader needs source and factory needs the callback. Moving bytes below source would
    // break the chain.
    Bytes bytes;
    MemoryByteSource source;
    ByteReader reader;
    ServerResponseFactory factory;
    std::vector<std::string> log;
};

// Serves as a marker behind a message under test. If that message reads a byte too many or too
// few, the code 19000 is not found where it should be and the next read fails.
const Bytes heartBeatFromSrv = RawBytes().int32(19000).text("srv");

TEST(ResponseLayout, TransactionEndForSevenFromSrv) {
    ResponseStream stream(hexBytes("16 27 00 00 | 07 00 00 00 | 03 00 00 00 73 72 76"));
    auto end = stream.next<ServerResponseTransactionEnd>();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->getMessageType(), 10006);
    EXPECT_EQ(end->transactionNumber.get(), 7);
    EXPECT_EQ(end->serverName.get(), "srv");
    EXPECT_TRUE(stream.atEnd());
}

// A message ends where its last present field ends: the next byte is the next
// message's type code.
TEST(ResponseLayout, ConditionalAndCountedPartsEndTheMessageWhenAbsent) {
    // Four messages, each cut as short as it can be: the first two end with a zero hasLogfileInfo
    // byte, the listing ends with a count of 0, and the removal has five texts and no summary. A
    // marker follows each of them.
    ResponseStream stream(RawBytes()
                              .int32(10010).texts(7, "t").append(rawSummary("a.c")).text("body").byte(0)
                              .append(heartBeatFromSrv)
                              .int32(10040).texts(6, "t").byte(1).byte(0).byte(1).int32(9).append(rawSummary("b.c")).byte(0)
                              .append(heartBeatFromSrv)
                              .int32(10070).text("dir").text("P").text("V").int32(3).int32(0)
                              .append(heartBeatFromSrv)
                              .int32(16080).text("gone.c").text("dir").text("P").text("V").text("e")
                              .append(heartBeatFromSrv));
    auto revision = stream.next<ServerResponseGetRevision>();
    ASSERT_TRUE(revision);
    EXPECT_FALSE(revision->hasLogfileInfo.get());
    EXPECT_EQ(revision->summary.shortWorkfileName.get(), "a.c");
    EXPECT_EQ(revision->content.get(), Bytes({'b', 'o', 'd', 'y'}));
    EXPECT_TRUE(stream.next<ServerResponseHeartBeat>());

    auto checkIn = stream.next<ServerResponseCheckIn>();
    ASSERT_TRUE(checkIn);
    EXPECT_FALSE(checkIn->hasLogfileInfo.get());
    EXPECT_EQ(checkIn->summary.shortWorkfileName.get(), "b.c");
    EXPECT_TRUE(stream.next<ServerResponseHeartBeat>());

    auto listing = stream.next<ServerResponseRegisterClientListener>();
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->summaries.empty());
    EXPECT_TRUE(stream.next<ServerResponseHeartBeat>());

    auto removal = stream.next<ServerNotificationRemove>();
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->shortWorkfileName.get(), "gone.c");
    auto heartBeat = stream.next<ServerResponseHeartBeat>();
    ASSERT_TRUE(heartBeat);
    EXPECT_EQ(heartBeat->serverName.get(), "srv");
    EXPECT_TRUE(stream.atEnd());
}

TEST(ResponseLayout, DirectoryTextsSitWhereEachNotificationPutsThem) {
    // Every directory text has its own value, so a swapped pair of fields shows. Code 16000 has
    // the path before project and view, 16020 has it after them, and 16100 has two paths after
    // them.
    ResponseStream stream(RawBytes()
                              .int32(16000).text("a").text("dir").text("P").text("V").text("e").append(rawSummary("x.c"))
                              .int32(16020).text("a").text("P").text("V").text("dir").text("e").append(rawSummary("y.c"))
                              .int32(16100).text("a").text("P").text("V").text("from").text("to").text("z.c")
                              .int32(2).text("k1").text("v1").text("k2").text("v2").append(rawSummary("z.c")));
    auto checkIn = stream.next<ServerNotificationCheckIn>();
    ASSERT_TRUE(checkIn);
    EXPECT_EQ(checkIn->getMessageType(), 16000);
    EXPECT_EQ(checkIn->appendedPath.get(), "dir");
    EXPECT_EQ(checkIn->projectName.get(), "P");
    EXPECT_EQ(checkIn->summary.shortWorkfileName.get(), "x.c");

    auto created = stream.next<ServerNotificationCreateArchive>();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->projectName.get(), "P");
    EXPECT_EQ(created->appendedPath.get(), "dir");
    EXPECT_EQ(created->summary.shortWorkfileName.get(), "y.c");

    auto moved = stream.next<ServerNotificationMoveFile>();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->originAppendedPath.get(), "from");
    EXPECT_EQ(moved->destinationAppendedPath.get(), "to");
    // The table lies between the texts and the summary; reading its two pairs wrongly would also
    // spoil the summary's name below.
    EXPECT_EQ(moved->ignoredTableG.get().size(), 2u);
    EXPECT_EQ(moved->summary.shortWorkfileName.get(), "z.c");
    EXPECT_TRUE(stream.atEnd());
}

TEST(ResponseLayout, ProjectListAndError) {
    // Two names are followed by a list of two maps with one pair each. Both maps use the key "K",
    // so merging them or mixing up their order would show in the values.
    ResponseStream stream(RawBytes()
                              .int32(10500).text("srv").int32(2).text("alpha").text("beta")
                              .int32(2).int32(1).text("K").text("1").int32(1).text("K").text("2")
                              .int32(13020).text("boom").text("P").text("V").text("dir"));
    auto projects = stream.next<ServerResponseListProjects>();
    ASSERT_TRUE(projects);
    EXPECT_EQ(projects->projectNames.get(), (std::vector<std::string>{"alpha", "beta"}));
    ASSERT_EQ(projects->projectProperties.get().size(), 2u);
    EXPECT_EQ(projects->projectProperties.get()[0].at("K"), "1");
    EXPECT_EQ(projects->projectProperties.get()[1].at("K"), "2");

    auto error = stream.next<ServerResponseError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorMessage.get(), "boom");
    EXPECT_EQ(error->projectName.get(), "P");
    EXPECT_EQ(error->viewName.get(), "V");
    EXPECT_EQ(error->appendedPath.get(), "dir");
}

TEST(ResponseLayout, AnUnknownCodeIsLoggedAndReadsNothingMore) {
    // Code 55 is the login request's, which is no response; 10007 and 19001 lie right beside the
    // supported 10006 and 19000.
    for (std::int32_t code : {0, 55, 10000, 10007, 16050, 19001, -1}) {
        SCOPED_TRACE(code);
        ResponseStream stream(RawBytes().int32(code).int32(42));
        // Calls the factory directly because next() would count the expected null as a failure.
        EXPECT_EQ(stream.factory.createResponse(stream.reader), nullptr);
        EXPECT_EQ(stream.log, std::vector<std::string>{"Unsupported response message received: " + std::to_string(code)});
        // The 42 behind the code must still be there: only the four bytes of the code may be
        // consumed.
        WireInt rest;
        stream.reader(rest);
        EXPECT_EQ(rest.get(), 42);
    }
}

}  // namespace
