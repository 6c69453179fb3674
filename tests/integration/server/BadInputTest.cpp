// A client that does not speak the protocol loses its own connection, and
// nobody else notices.
#include "tests/integration/server/ServerFixture.h"

namespace {

// Lowest byte first: 12345 is 0x3039 and becomes 39 30 00 00, and -5 becomes fb ff ff ff. The
// shifts work on the unsigned value, so negative lengths can be built too.
std::vector<std::uint8_t> int32(std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// The left operand is taken by value and extended, so the caller's vector keeps its bytes.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> first, const std::vector<std::uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A create request whose content announces `length` bytes (and sends none).
std::vector<std::uint8_t> createAnnouncing(const server::DirectoryKey& directory, std::int32_t length) {
    auto bytes = encodeMessage(request::create(directory, "x.txt", ""));
    // Cuts off the four bytes of the length 0, so that the announced length takes their place.
    bytes.resize(bytes.size() - 4);  // the empty content's length comes last
    return bytes + int32(length);
}

}  // namespace

using ServerBadInput = ServerFixture;

TEST_F(ServerBadInput, GarbageClosesOnlyTheConnectionThatSentIt) {
    auto alice = listening("alice", src);
    alice->exchange(request::create(src, "a.txt", "one\n"));

    struct Case {
        const char* what;
        // Chooses between a connection logged in as bob and one that has sent nothing yet.
        bool loggedIn;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases{
        {"unknown type", false, int32(12345) + int32(0)},
        {"the stop marker, never sent", false, encodeMessage(ClientRequestStop())},
        {"text length above the limit", false, int32(ClientRequestLogin::messageType) + int32(0x7fffffff)},
        {"negative text length", false, int32(ClientRequestLogin::messageType) + int32(-5)},
        {"content length above the limit", true, createAnnouncing(src, 0x7fffffff)},
        {"negative content length", true, createAnnouncing(src, -1)},
        {"garbage after a login", true, {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh connection, as the one before it was closed.
        auto hostile = c.loggedIn ? loggedIn("bob") : connect();
        hostile->sendBytes(c.bytes);
        // The close is awaited before alice asks, so her request meets a server that has already
        // reacted. She listens on the same folder, and the exact match of her answer codes also
        // rules out a notification of a create that took effect.
        EXPECT_TRUE(hostile->closedByServer(10000)) << c.what;
        auto answers = alice->exchange(request::get(src, "a.txt"));
        EXPECT_EQ(codes(answers), std::vector<int>{ServerResponseGetRevision::messageType}) << c.what;
    }
    // Read after the last case; each reason looked for below comes from at least one of them.
    auto log = server->log();
    EXPECT_NE(log.find("closed: bad input: not a request"), std::string::npos) << log;
    EXPECT_NE(log.find("closed: bad input: text length above its limit received"), std::string::npos) << log;
    EXPECT_NE(log.find("closed: bad input: Negative byte array length received"), std::string::npos) << log;
}

TEST_F(ServerBadInput, AClientHangingUpInsideAMessageLeavesTheOthersServed) {
    auto alice = listening("alice", src);
    {
        // The inner block ends the client's life, and with it the connection, while the server
        // still waits for the rest of the content.
        auto hostile = loggedIn("bob");
        // 200 MB announced, within the limit, and a few bytes of them sent.
        hostile->sendBytes(createAnnouncing(src, 200 * 1024 * 1024) + int32(0));
    }
    // Uses the same file name as the unfinished create, so an archive left behind by that one
    // would get in the way here.
    EXPECT_EQ(codes(alice->exchange(request::create(src, "x.txt", "mine\n"))),
              (std::vector<int>{ServerNotificationCreateArchive::messageType, ServerResponseCreateArchive::messageType}))
        << "the half-sent create took no effect";
}
