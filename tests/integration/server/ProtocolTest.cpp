// The server as a client sees it: every request through the protocol, the
// answers between their transaction begin and end, the notifications.
#include "tests/integration/server/ServerFixture.h"

#include <atomic>
#include <map>
#include <thread>

namespace {

using Table = std::map<std::string, std::string>;

// Default attribute words of new archives (server.properties as `init`
// writes it): COMPUTEDELTA is kept inverted, so its bit is set.
constexpr std::int32_t kTextAttributes = 0x215;    // CHECKLOCK, EXPANDKEYWORDS, PROTECTWORKFILE
// The two words differ in two bits: text has 0x004 (EXPANDKEYWORDS) where binary has 0x020
// (BINARYFILE). The other three, 0x211, are common to both, so a change of the shared defaults
// must be made in both constants.
constexpr std::int32_t kBinaryAttributes = 0x231;  // CHECKLOCK, PROTECTWORKFILE, BINARYFILE

// Built from an iterator range, so NUL bytes stay in the string and binary contents compare in
// full. get() is called twice and must return a reference: iterators of two separate copies would
// not form a range.
template <class Bytes>
std::string textOf(const Bytes& bytes) {
    return {bytes.get().begin(), bytes.get().end()};
}

// Keeps the order of the message, which the tests rely on: they expect the newest revision first,
// as in 1.3, 1.2, 1.1.
std::vector<std::string> revisionsOf(const LogfileInfo& info) {
    std::vector<std::string> texts;
    for (const auto& header : info.revisions.revisionHeaders) texts.push_back(header.revisionString());
    return texts;
}

// Keeps the order of the listing, so that a comparison with the result checks the server's sorting
// too.
std::vector<std::string> namesOf(const ServerResponseRegisterClientListener& listing) {
    std::vector<std::string> names;
    for (const auto& summary : listing.summaries) names.emplace_back(summary.shortWorkfileName.get());
    return names;
}

// Compared with the whole list of answer codes, so a refusal that also brings a notification or a
// second answer does not pass as one.
const std::vector<int> kRefused{ServerResponseError::messageType};

// The error of a refused request: its only answer.
std::string refusalOf(const Answers& answers) {
    // Returns a text instead of asserting, so the caller's EXPECT_EQ fails and shows it next to
    // the expected reason. The check must come first: the error is only looked up once it is known
    // to be there.
    if (codes(answers) != kRefused) return "not refused alone";
    return the<ServerResponseError>(answers).errorMessage.get();
}

// What a notification says about its archive.
struct Seen {
    // The message type of the notification, which tells apart changes that leave the same summary
    // behind, such as a check-in and an unlock.
    int code;
    std::string name, revision;
    int lockCount;
    bool obsolete;
    std::string appendedPath;
    // Compares member by member, so a field added to the struct takes part in each comparison, and
    // every expected value in the tests must then supply it.
    bool operator==(const Seen&) const = default;
};

// Lets GoogleTest print a Seen readably when a comparison fails. It has to stay in the namespace
// of Seen to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.code << " " << seen.name << " " << seen.revision << " locks " << seen.lockCount
               << (seen.obsolete ? " obsolete" : "") << " in " << seen.appendedPath;
}

// Reads the fields that the notification types have under the same names. Being a template, it
// needs no common base class that declares them.
template <class Notification>
Seen seenAs(const ServerResponseMessage& message) {
    // The cast is unchecked: it is valid only because seen() picks the template argument by the
    // message's own type.
    const auto& notification = static_cast<const Notification&>(message);
    const auto& summary = notification.summary;
    return {Notification::messageType, std::string(summary.shortWorkfileName.get()), std::string(summary.defaultRevisionString.get()),
            summary.lockCount.get(),   summary.obsoleteFlag.get(),      notification.appendedPath.get()};
}

// Maps a message to its comparable form, or to nullopt if it is none of these five notifications.
// That makes it a test for "is this a notification" as well, which the concurrent clients use to
// separate notifications from answers. A new notification type needs a case here, or it counts as
// something else.
std::optional<Seen> seen(const ServerResponseMessage& message) {
    switch (message.getMessageType()) {
        case ServerNotificationCheckIn::messageType:
            return seenAs<ServerNotificationCheckIn>(message);
        case ServerNotificationCheckOut::messageType:
            return seenAs<ServerNotificationCheckOut>(message);
        case ServerNotificationCreateArchive::messageType:
            return seenAs<ServerNotificationCreateArchive>(message);
        case ServerNotificationArchiveUpdate::messageType:
            return seenAs<ServerNotificationArchiveUpdate>(message);
        case ServerNotificationRename::messageType:
            return seenAs<ServerNotificationRename>(message);
    }
    // An empty optional never equals a Seen, so an unexpected message fails a comparison instead
    // of passing unnoticed.
    return std::nullopt;
}

// Two lowercase digits for each byte, so 0xE4 becomes "e4". The loop variable must be unsigned: as
// a signed char, 0xE4 would be negative and so would the index into digits.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) text += {digits[c >> 4], digits[c & 15]};
    return text;
}

}  // namespace

using ServerProtocol = OnEachStore<ServerFixture>;
// Runs each test of the suite once for each value of eachStore(), with storeName giving the last
// part of the test's name. The empty first argument leaves out the usual prefix.
INSTANTIATE_TEST_SUITE_P(, ServerProtocol, eachStore(), storeName);

// All steps share one connection, and their order matters: the two refusals stay below the three
// that would end the connection, and the attempt to switch users needs the accepted login before
// it.
TEST_P(ServerProtocol, LoginChecksUserAndPasswordThenTheProjectsAreListed) {
    auto client = connect();
    const std::vector<std::pair<std::string, std::string>> wrong{{"mallory", "alice-pw"}, {"alice", "bob-pw"}};
    // An unknown user and a known user with someone else's password get the same reason, so the
    // answer does not tell which of the two was wrong.
    for (const auto& [user, password] : wrong) {
        auto answer = client->login(user, password);
        EXPECT_FALSE(answer.loginResult.get()) << user;
        EXPECT_FALSE(answer.secondLoginResult.get()) << user;
        EXPECT_EQ(answer.failureReason.get(), "Wrong user name or password.") << user;
    }
    auto accepted = client->login("alice", "alice-pw");
    EXPECT_TRUE(accepted.loginResult.get());
    EXPECT_TRUE(accepted.secondLoginResult.get());
    EXPECT_EQ(accepted.serverName.get(), WireClient::kServerName) << "the name the client's list request repeats";
    EXPECT_EQ(accepted.failureReason.get(), "");
    // The credentials are right, yet the connection keeps its first user: a second login on it is
    // refused whoever it names.
    auto switching = client->login("bob", "bob-pw");
    EXPECT_FALSE(switching.loginResult.get());
    EXPECT_EQ(switching.failureReason.get(), "Already logged in as alice.");

    // Queued on their own, as the provider sends them: no transaction.
    client->send(request::listProjects());
    auto projects = client->expect<ServerResponseListProjects>();
    EXPECT_EQ(projects->serverName.get(), "test-server");
    EXPECT_EQ(projects->projectNames.get(), std::vector<std::string>{"P"});
    // One table of properties for each project, in a list alongside the names; with the single
    // project P there is one of each.
    EXPECT_EQ(projects->projectProperties.get(), (std::vector<Table>{{{"OWNER", "team"}, {"ROOT", "C:\\work"}}}));
    client->send(request::heartBeat());
    EXPECT_EQ(client->expect<ServerResponseHeartBeat>()->serverName.get(), "test-server");

    auto log = server->log();
    EXPECT_NE(log.find("login alice accepted"), std::string::npos) << log;
    EXPECT_NE(log.find("login mallory refused: Wrong user name or password."), std::string::npos) << log;
    // The password must not show up in the log in any of three forms: as typed, as raw digest
    // bytes, or as the digest in hex.
    for (const std::string& secret : {std::string("alice-pw"), server::sha1("alice-pw"), hex(server::sha1("alice-pw"))})
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

// Each refused login makes the next of the same user wait longer; the third
// on one connection ends it.
TEST_P(ServerProtocol, RefusedLoginsSlowTheirUserAndThreeEndTheConnection) {
    using Clock = std::chrono::steady_clock;
    // Times the whole round trip, which includes the server's wait. Only lower bounds are checked
    // against it, because a busy machine can make it longer but never shorter than that wait.
    auto timed = [](WireClient& client, const std::string& user, const std::string& password) {
        auto begin = Clock::now();
        auto answer = client.login(user, password);
        return std::make_pair(answer.loginResult.get(),
                              std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    };
    auto client = connect();
    std::vector<double> waits;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto [accepted, milliseconds] = timed(*client, "alice", "wrong");
        EXPECT_FALSE(accepted);
        waits.push_back(milliseconds);
    }
    // The waits double with each refusal: the second attempt waits at least one kLoginDelayMs, the
    // third two and the fourth four. The first attempt is recorded but not held to any bound.
    EXPECT_GE(waits[1], kLoginDelayMs) << "the first after a refusal waits";
    // Sent and read by hand: only the transaction begin and the login answer are read, so the
    // check does not depend on what else arrives before the connection closes.
    auto begin = Clock::now();
    client->sendTransaction(request::login("alice", "wrong"));
    client->expect<ServerResponseTransactionBegin>();
    EXPECT_FALSE(client->expect<ServerResponseLogin>()->loginResult.get()) << "the third is answered";
    double third = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    EXPECT_GE(third, 2 * kLoginDelayMs) << "after twice the wait";
    EXPECT_TRUE(client->closedByServer(5000)) << "and ends the connection";
    EXPECT_NE(server->log().find("closed: 3 refused logins"), std::string::npos) << server->log();

    // The wait belongs to the user, not to the connection. Three refusals came before, so even the
    // right password on a new connection waits four times the delay.
    auto again = connect();
    auto [accepted, milliseconds] = timed(*again, "alice", "alice-pw");
    EXPECT_TRUE(accepted) << "the right password is still let in";
    EXPECT_GE(milliseconds, 4 * kLoginDelayMs) << "after its wait";
}

// What clients send reaches the log cleaned and cut short, and strangers
// cannot flood it.
TEST_P(ServerProtocol, TheLogCutsClientTextsAndThinsOutStrangers) {
    auto client = connect();
    // The newline is there to start a forged log line if it got through; the thousand characters
    // are there to be cut.
    client->login("line\nforged " + std::string(1000, 'x'), "pw");
    auto log = server->log();
    // The newline shows as a question mark. "line?forged " has 12 characters and 188 more follow,
    // so a user name is cut after 200 characters and marked with three dots.
    EXPECT_NE(log.find("login line?forged " + std::string(188, 'x') + "... refused"), std::string::npos) << log;
    // Not one character beyond the cut may appear, in this line or elsewhere in the log.
    EXPECT_EQ(log.find(std::string(189, 'x')), std::string::npos);

    // The loop is timed because the number of lines allowed grows with the time it takes.
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) connect();  // each opened and closed at once
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    loggedIn("alice");  // a line to tell of those left out
    log = server->log();
    std::size_t lines = 0;
    // Counts the matches over the whole log, the connections before and after the loop included;
    // searching on from at + 1 steps past the match just counted.
    for (auto at = log.find(": opened"); at != std::string::npos; at = log.find(": opened", at + 1)) ++lines;
    // If the loop takes half a second, the bound is 20 + 1 + 10 * 1.5 = 36 lines, far fewer than
    // the hundred connections opened.
    EXPECT_LE(lines, 20 + 1 + 10 * (seconds + 1)) << "a burst of 20 lines, then 10 a second\n" << log;
    EXPECT_NE(log.find("lines about connections before their login were left out"), std::string::npos) << log;
}

// The stranger tries a registration, a create and a query, each to be ignored. Alice then makes
// the changes that would show whether one of them had taken effect after all.
TEST_P(ServerProtocol, BeforeALoginOnlyTheLoginIsAnswered) {
    auto stranger = connect();
    // Alice listens to the same directory, so a notification the stranger should not get is really
    // sent to someone.
    auto alice = listening("alice", src);
    EXPECT_TRUE(stranger->exchange(request::registerFor(src)).empty());
    EXPECT_TRUE(stranger->exchange(request::create(src, "a.txt", "one\n")).empty());
    EXPECT_TRUE(stranger->exchange(request::logfileInfo(src, "a.txt")).empty());
    stranger->send(request::listProjects());
    stranger->send(request::heartBeat());

    // The same name again, and it is created: the stranger's create left no archive behind, or
    // this would be refused as already existing. Her notification comes before the answer.
    EXPECT_EQ(codes(alice->exchange(request::create(src, "a.txt", "one\n"))),
              (std::vector<int>{ServerNotificationCreateArchive::messageType, ServerResponseCreateArchive::messageType}));
    // Covers the two requests sent outside a transaction as well, since an answer to either would
    // arrive here.
    EXPECT_TRUE(stranger->quietFor(300)) << "no answer, no notification of the directory it asked for";

    // The login is the only answer, so the earlier requests were dropped and not kept back until
    // the login.
    EXPECT_EQ(codes(stranger->exchange(request::login("bob", "bob-pw"))),
              std::vector<int>{ServerResponseLogin::messageType});
    // Locking notifies the listeners of the directory. The stranger is logged in by now, so
    // staying quiet shows that the early registration was not remembered.
    alice->exchange(request::lock(src, "a.txt"));
    EXPECT_TRUE(stranger->quietFor(300)) << "the register request before the login took no effect";
    auto log = server->log();
    EXPECT_NE(log.find("request 70 before a login, not answered"), std::string::npos) << log;
}

TEST_P(ServerProtocol, RegisterListsEveryArchiveOfTheDirectory) {
    auto alice = loggedIn("alice");
    // A directory without archives is no error: it is answered by a listing that names the
    // directory and has no summaries.
    auto empty = alice->exchange(request::registerFor(src));
    ASSERT_EQ(codes(empty), std::vector<int>{ServerResponseRegisterClientListener::messageType});
    const auto& nothing = the<ServerResponseRegisterClientListener>(empty);
    EXPECT_EQ(nothing.projectName.get(), "P");
    EXPECT_EQ(nothing.viewName.get(), "Trunk");
    EXPECT_EQ(nothing.appendedPath.get(), "src");
    EXPECT_TRUE(nothing.summaries.empty());

    // Created in the reverse of the expected order, so the listing cannot pass by keeping the
    // order of creation. The explicit length is needed because the literal begins with a NUL,
    // where a plain conversion would stop.
    alice->exchange(request::create(src, "b.bin", std::string("\0\1\2", 3)));
    alice->exchange(request::create(src, "A.txt", "one\n"));
    auto bob = loggedIn("bob");
    auto answers = bob->exchange(request::registerFor(src));
    const auto& listing = the<ServerResponseRegisterClientListener>(answers);
    ASSERT_EQ(namesOf(listing), (std::vector<std::string>{"A.txt", "b.bin"})) << "by name, letter case aside";
    const SkinnyLogfileInfo& text = listing.summaries[0];
    EXPECT_EQ(text.defaultRevisionString.get(), "1.1");
    // The digest travels as the raw bytes of the SHA-1 of the content, not as hex text.
    EXPECT_EQ(textOf(text.defaultRevisionDigest), server::sha1("one\n"));
    EXPECT_EQ(text.attributeBits.get(), kTextAttributes);
    EXPECT_EQ(text.lockCount.get(), 0);
    EXPECT_EQ(text.lockedByString.get(), "");
    EXPECT_TRUE(text.lockedRevisions.get().empty());
    EXPECT_FALSE(text.obsoleteFlag.get());
    EXPECT_EQ(listing.summaries[1].attributeBits.get(), kBinaryAttributes) << "a NUL byte makes a file binary";

    // Each entry has one unknown part: the project in the first, the view of a known project in
    // the second.
    const std::vector<std::pair<server::DirectoryKey, std::string>> unknown{
        {{"Q", "Trunk", ""}, "Unknown project 'Q'."},
        {{"P", "Release", "src"}, "Unknown view 'Release' in project 'P'."},
    };
    for (const auto& [directory, reason] : unknown) {
        auto refused = bob->exchange(request::registerFor(directory));
        EXPECT_EQ(refusalOf(refused), reason);
        // The error repeats the directory as it was asked for, so the client can tell which
        // request was refused.
        const auto& error = the<ServerResponseError>(refused);
        EXPECT_EQ(error.projectName.get(), directory.project);
        EXPECT_EQ(error.viewName.get(), directory.view);
        EXPECT_EQ(error.appendedPath.get(), directory.appendedPath);
    }
}

// Builds one archive with three revisions, "one" as 1.1, "two" as 1.2 with the label REL, "three"
// as 1.3, then reads them back each way. The later checks all rest on this history.
TEST_P(ServerProtocol, GetFetchesByDefaultRevisionByRevisionAndByLabel) {
    auto alice = loggedIn("alice");
    alice->exchange(request::create(src, "a.cpp", "one\n"));
    alice->exchange(request::create(src, "b.bin", std::string("\0bin", 4)));
    alice->exchange(request::lock(src, "a.cpp"));
    // The kept lock is what allows the next check-in without locking again.
    alice->exchange(request::checkIn(src, "a.cpp", "two\n", /*keepLock=*/true, "REL"));
    alice->exchange(request::checkIn(src, "a.cpp", "three\n"));

    struct Case {
        const char* what;
        ClientRequestGetRevision request;
        std::string content, revision, label;
    };
    const std::vector<Case> cases{
        {"default revision", request::get(src, "a.cpp"), "three\n", "1.3", ""},
        {"revision", request::get(src, "a.cpp", "1.1"), "one\n", "1.1", ""},
        {"label", request::get(src, "a.cpp", "", "REL"), "two\n", "1.2", "REL"},
    };
    for (const auto& c : cases) {
        auto answers = alice->exchange(c.request);
        ASSERT_EQ(codes(answers), std::vector<int>{ServerResponseGetRevision::messageType}) << c.what;
        const auto& got = the<ServerResponseGetRevision>(answers);
        EXPECT_EQ(textOf(got.content), c.content) << c.what;
        EXPECT_EQ(got.revisionString.get(), c.revision) << c.what;
        // The label is filled only when the request asked by label; the other two cases leave it
        // empty.
        EXPECT_EQ(got.labelString.get(), c.label) << c.what;
        EXPECT_EQ(got.workfileName.get(), "C:\\work\\src\\a.cpp") << c.what;
        // The summary describes the archive, not the fetched revision: it says 1.3 even when 1.1
        // or 1.2 is fetched.
        EXPECT_EQ(got.summary.defaultRevisionString.get(), "1.3") << c.what;
        ASSERT_TRUE(got.hasLogfileInfo.get()) << c.what << ": the archive expands keywords";
        EXPECT_EQ(revisionsOf(got.logfileInfo), (std::vector<std::string>{"1.3", "1.2", "1.1"})) << c.what;
    }

    // The full information keyword expansion reads.
    auto answers = alice->exchange(request::logfileInfo(src, "A.CPP"));
    // The request asks for "A.CPP" and finds the archive; the answer carries the name as it was
    // created, "a.cpp".
    const auto& reply = the<ServerResponseGetLogfileInfo>(answers);
    EXPECT_EQ(reply.shortWorkfileName.get(), "a.cpp");
    const LogfileHeaderInfo& header = reply.logfileInfo.header;
    EXPECT_EQ(header.logfileHeader.attributeBits.get(), kTextAttributes);
    EXPECT_EQ(header.logfileHeader.revisionCount.get(), 3);
    EXPECT_EQ(header.logfileHeader.descriptorDepth.get(), 0);
    ASSERT_EQ(header.labels.size(), 1u);
    EXPECT_EQ(header.labels[0].labelString.get(), "REL");
    // The label stays on the revision it was given to; the later check-in of 1.3 does not move it.
    EXPECT_EQ(header.labels[0].revisionString(), "1.2");
    EXPECT_EQ(header.modifierList.get(), "alice");
    EXPECT_EQ(header.owner.get(), "alice");
    EXPECT_EQ(header.moduleDescription.get(), "Added from IDE.");
    EXPECT_EQ(header.commentPrefix.get(), "// ");
    const auto& revisions = reply.logfileInfo.revisions.revisionHeaders;
    ASSERT_EQ(revisions.size(), 3u);
    EXPECT_EQ(revisions[0].description.get(), "changed a.cpp");
    // Revisions are listed newest first, so index 2 is 1.1, whose description is that of the
    // create request.
    EXPECT_EQ(revisions[2].description.get(), "Added from IDE.");
    for (const auto& revision : revisions) {
        EXPECT_EQ(revision.creatorIndex.get(), 0);
        EXPECT_EQ(revision.depth.get(), 0);
        // A loose lower bound: it rules out a zero or unset date without tying the test to the
        // clock.
        EXPECT_GT(revision.checkInDate.get(), 1600000000);
    }

    // The content starts with a NUL, so this also shows that it is carried by length and not as a
    // terminated string.
    auto binary = alice->exchange(request::get(src, "b.bin", "1.1"));
    EXPECT_EQ(textOf(the<ServerResponseGetRevision>(binary).content), std::string("\0bin", 4));
    EXPECT_FALSE(the<ServerResponseGetRevision>(binary).hasLogfileInfo.get()) << "nothing to expand";

    // Revision, label and archive each have their own refusal text. The create below shows that
    // names collide whatever their letter case, and that the message repeats the name as the
    // request spelled it.
    EXPECT_EQ(refusalOf(alice->exchange(request::get(src, "a.cpp", "1.4"))), "Unknown revision '1.4' of 'a.cpp'.");
    EXPECT_EQ(refusalOf(alice->exchange(request::get(src, "a.cpp", "", "NOPE"))), "Unknown label 'NOPE' of 'a.cpp'.");
    EXPECT_EQ(refusalOf(alice->exchange(request::get(src, "x.txt"))), "No archive for 'x.txt' in this directory.");
    EXPECT_EQ(refusalOf(alice->exchange(request::create(src, "A.cpp", "again"))),
              "An archive for 'A.cpp' already exists.");
}

// A content large enough to be read from the store while it is sent leaves
// as the whole answer encoded at once would: the bytes that arrive are the
// encoding of the messages the factory reads from them.
TEST_P(ServerProtocol, ALargeContentIsSentAsItsWholeAnswerIsEncoded) {
    auto alice = loggedIn("alice");
    std::string text;
    // At least 3 MiB (3u << 20 = 3145728 bytes) of numbered lines. Each has a keyword and a CRLF,
    // so a server that expanded the one or converted the other while sending would change the
    // content.
    for (int line = 0; text.size() < (3u << 20); ++line) text += "line " + std::to_string(line) + " $Revision$\r\n";
    // Three bytes longer than the text, so the two contents do not have the same length.
    std::string binary(text.size() + 3, '\0');
    // i * 31 alone repeats every 256 bytes; i / 4099 adds one more after every 4099, so blocks
    // that were swapped or sent twice would show. Byte 3 is 93, and byte 4099 would be 93 again
    // but is 94.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 31 + i / 4099);
    for (const auto& [name, content] : {std::pair{"big.cpp", text}, std::pair{"big.bin", binary}}) {
        SCOPED_TRACE(name);
        alice->exchange(request::create(src, name, content));
        std::vector<std::uint8_t> arrived;
        // Recording starts after the create, so only the answer to the get is collected. It must
        // be switched off again before the vector goes out of scope at the end of this round.
        alice->record(&arrived);
        auto answers = alice->exchange(request::get(src, name));
        alice->record(nullptr);
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes on a failure.
        EXPECT_TRUE(textOf(the<ServerResponseGetRevision>(answers).content) == content);

        MemoryByteSource source(arrived);
        ByteReader reader(source);
        std::vector<std::uint8_t> encoded;
        // Decodes one message at a time and encodes it again. The second condition goes on when
        // the source is used up but the encoded bytes are still fewer than those that arrived.
        while (!source.atEnd() || encoded.size() < arrived.size()) {
            auto message = ServerResponseFactory().createResponse(reader);
            ASSERT_TRUE(message);
            auto bytes = encodeMessage(*message);
            encoded.insert(encoded.end(), bytes.begin(), bytes.end());
        }
        // Checked apart from the bytes, so a difference in length is reported with both numbers.
        EXPECT_EQ(encoded.size(), arrived.size());
        EXPECT_TRUE(encoded == arrived);
    }
}

// Alice both changes the directory and listens to it, so each of her exchanges shows the order of
// notification and answer. The archive goes from 1.1 to 1.2 with the lock kept, then to 1.3 with
// the lock released.
TEST_P(ServerProtocol, LockCheckInAndUnlockAnswerAfterTheirOwnNotification) {
    auto alice = listening("alice", src);
    alice->exchange(request::create(src, "a.txt", "one\n"));
    const std::string workfile = "C:\\work\\src\\a.txt";

    auto locked = alice->exchange(request::lock(src, "a.txt"));
    ASSERT_EQ(codes(locked),
              (std::vector<int>{ServerNotificationCheckOut::messageType, ServerResponseLock::messageType}))
        << "the cache the provider reads after its wait is already updated";
    const auto& lock = the<ServerResponseLock>(locked);
    EXPECT_EQ(lock.workfileName.get(), workfile);
    EXPECT_EQ(lock.summary.lockedByString.get(), "alice");
    // Maps each holder of a lock to the revision locked, here the only one there is.
    EXPECT_EQ(lock.summary.lockedRevisions.get(), (Table{{"alice", "1.1"}}));
    EXPECT_EQ(lock.summary.lockCount.get(), 1);
    EXPECT_EQ(lock.summary.lockedWorkfileName.get(), workfile);
    EXPECT_EQ(the<ServerNotificationCheckOut>(locked).summary.lockedByString.get(), "alice");

    auto kept = alice->exchange(request::checkIn(src, "a.txt", "two\n", /*keepLock=*/true));
    ASSERT_EQ(codes(kept),
              (std::vector<int>{ServerNotificationCheckIn::messageType, ServerResponseCheckIn::messageType}));
    const auto& checkIn = the<ServerResponseCheckIn>(kept);
    EXPECT_EQ(checkIn.workfileName.get(), workfile);
    EXPECT_EQ(checkIn.summary.defaultRevisionString.get(), "1.2");
    EXPECT_EQ(textOf(checkIn.summary.defaultRevisionDigest), server::sha1("two\n"));
    EXPECT_EQ(checkIn.summary.lockedRevisions.get(), (Table{{"alice", "1.2"}})) << "the lock moves to the new revision";
    ASSERT_TRUE(checkIn.hasLogfileInfo.get());
    EXPECT_EQ(revisionsOf(checkIn.logfileInfo), (std::vector<std::string>{"1.2", "1.1"}));
    // The pair holds the new revision first and the one it was checked in on second.
    EXPECT_EQ(checkIn.revisionPair.firstRevision.revisionString(), "1.2");
    EXPECT_EQ(checkIn.revisionPair.secondRevision.revisionString(), "1.1");

    // Gives up the lock with the check-in and puts the label on the revision it creates, 1.3, not
    // on the one that was locked.
    auto released = alice->exchange(request::checkIn(src, "a.txt", "three\n", /*keepLock=*/false, "L1"));
    const auto& last = the<ServerResponseCheckIn>(released);
    EXPECT_EQ(last.summary.defaultRevisionString.get(), "1.3");
    EXPECT_EQ(last.summary.lockCount.get(), 0);
    EXPECT_EQ(last.summary.lockedByString.get(), "");
    ASSERT_EQ(last.logfileInfo.header.labels.size(), 1u);
    EXPECT_EQ(last.logfileInfo.header.labels[0].revisionString(), "1.3");
    EXPECT_EQ(the<ServerNotificationCheckIn>(released).summary.lockCount.get(), 0);

    // These refusals need the lock released just above: unlocking says that there is no lock,
    // checking in says that one is needed.
    EXPECT_EQ(refusalOf(alice->exchange(request::unlock(src, "a.txt"))), "'a.txt' is not locked.");
    EXPECT_EQ(refusalOf(alice->exchange(request::checkIn(src, "a.txt", "four\n"))),
              "Checking in 'a.txt' needs your lock on it.");
    EXPECT_EQ(refusalOf(alice->exchange(request::lock(src, "a.txt", "1.7"))), "Unknown revision '1.7' of 'a.txt'.");

    // An older revision may be locked although 1.3 is the newest; only a check-in on such a lock
    // is refused.
    EXPECT_EQ(the<ServerResponseLock>(alice->exchange(request::lock(src, "a.txt", "1.2"))).summary.lockedRevisions.get(),
              (Table{{"alice", "1.2"}}));
    auto unlocked = alice->exchange(request::unlock(src, "a.txt"));
    ASSERT_EQ(codes(unlocked),
              (std::vector<int>{ServerNotificationArchiveUpdate::messageType, ServerResponseUnlock::messageType}));
    const auto& unlock = the<ServerResponseUnlock>(unlocked);
    EXPECT_EQ(unlock.workfileName.get(), workfile);
    EXPECT_EQ(unlock.shortWorkfileName.get(), "a.txt");
    EXPECT_EQ(unlock.appendedPath.get(), "src");
    EXPECT_EQ(unlock.summary.lockCount.get(), 0);
}

// Alice holds a.txt. Bob then sends requests that name alice, which must be judged as his own:
// were the name believed, the unlock would release her lock.
TEST_P(ServerProtocol, RequestsActForTheLoggedInUserWhateverUserTheyName) {
    auto alice = loggedIn("alice");
    alice->exchange(request::create(src, "a.txt", "one\n"));
    alice->exchange(request::create(src, "b.txt", "one\n"));
    alice->exchange(request::lock(src, "a.txt"));

    auto bob = loggedIn("bob");
    const std::string held = "'a.txt' is locked by alice.";
    EXPECT_EQ(refusalOf(bob->exchange(request::unlock(src, "a.txt", "alice"))), held);
    EXPECT_EQ(refusalOf(bob->exchange(request::lock(src, "a.txt", server::kDefaultRevision, "alice"))), held);
    // The request is built as usual and only the user name in it replaced, so the refusal can only
    // come from who is logged in.
    auto checkIn = request::checkIn(src, "a.txt", "bob's\n");
    checkIn.commandArgs.userName = "alice";
    EXPECT_EQ(refusalOf(bob->exchange(checkIn)), held);
    EXPECT_EQ(refusalOf(bob->exchange(request::setObsolete(src, "a.txt"))), held);
    auto rename = request::rename(src, "a.txt", "c.txt");
    rename.userName = "alice";
    EXPECT_EQ(refusalOf(bob->exchange(rename)), held);

    // The same rule when the request succeeds: the lock on the free file goes to bob, although it
    // asks for alice, and she cannot release it afterwards.
    auto taken = bob->exchange(request::lock(src, "b.txt", server::kDefaultRevision, "alice"));
    EXPECT_EQ(the<ServerResponseLock>(taken).summary.lockedByString.get(), "bob");
    EXPECT_EQ(refusalOf(alice->exchange(request::unlock(src, "b.txt"))), "'b.txt' is locked by bob.");
    EXPECT_NE(server->log().find("(bob): request 60 in P::Trunk::src refused: 'a.txt' is locked by alice."),
              std::string::npos)
        << server->log();
}

TEST_P(ServerProtocol, ObsoleteIsAnsweredByItsNotificationAlone) {
    auto alice = listening("alice", src);
    alice->exchange(request::create(src, "a.txt", "one\n"));
    alice->exchange(request::lock(src, "a.txt"));

    auto answers = alice->exchange(request::setObsolete(src, "a.txt"));
    ASSERT_EQ(codes(answers), std::vector<int>{ServerNotificationArchiveUpdate::messageType});
    const auto& summary = the<ServerNotificationArchiveUpdate>(answers).summary;
    EXPECT_TRUE(summary.obsoleteFlag.get());
    EXPECT_EQ(summary.lockCount.get(), 0) << "an obsolete archive takes no check-in: the lock goes";

    // Bob's client lives only for this statement; the answers are returned by value and outlast
    // it.
    auto listing = loggedIn("bob")->exchange(request::registerFor(src));
    ASSERT_EQ(namesOf(the<ServerResponseRegisterClientListener>(listing)), std::vector<std::string>{"a.txt"})
        << "marked, not removed";
    EXPECT_TRUE(the<ServerResponseRegisterClientListener>(listing).summaries[0].obsoleteFlag.get());
    EXPECT_EQ(refusalOf(alice->exchange(request::lock(src, "a.txt"))), "'a.txt' is obsolete.");
}

TEST_P(ServerProtocol, AFileAddedAgainAfterItsRemovalComesBackWithItsHistory) {
    auto alice = loggedIn("alice");
    alice->exchange(request::create(src, "a.txt", "first life\n"));
    alice->exchange(request::setObsolete(src, "a.txt"));
    // Bob registers after the removal, so the first notification he gets must be the one for the
    // file added again.
    auto bob = listening("bob", src);

    auto added = alice->exchange(request::create(src, "a.txt", "second life\n"));
    // Alice has not registered for the directory, so her exchange brings the answer alone.
    EXPECT_EQ(codes(added), std::vector<int>{ServerResponseCreateArchive::messageType});
    // The numbering goes on from the first life, hence 1.2 and not 1.1, and the archive is no
    // longer obsolete.
    EXPECT_EQ(seen(*bob->next()), (Seen{ServerNotificationCreateArchive::messageType, "a.txt", "1.2", 0, false, "src"}))
        << "its followers hear of it as of a new archive";

    EXPECT_EQ(textOf(the<ServerResponseGetRevision>(alice->exchange(request::get(src, "a.txt"))).content),
              "second life\n");
    EXPECT_EQ(textOf(the<ServerResponseGetRevision>(alice->exchange(request::get(src, "a.txt", "1.1"))).content),
              "first life\n");
    // A copy, since the answers it is taken from are a temporary that ends with this statement.
    auto info = the<ServerResponseGetLogfileInfo>(alice->exchange(request::logfileInfo(src, "a.txt"))).logfileInfo;
    EXPECT_EQ(revisionsOf(info), (std::vector<std::string>{"1.2", "1.1"})) << "both lives";
    // Only an obsolete archive can be added again; once it is back, another create is refused as
    // usual.
    EXPECT_EQ(refusalOf(alice->exchange(request::create(src, "a.txt", "third\n"))),
              "An archive for 'a.txt' already exists.");
}

TEST_P(ServerProtocol, ACheckInOnALockOfAnOlderRevisionIsRefusedWithWhatToDo) {
    auto alice = loggedIn("alice");
    alice->exchange(request::create(src, "a.txt", "one\n"));
    alice->exchange(request::lock(src, "a.txt"));
    alice->exchange(request::checkIn(src, "a.txt", "two\n", /*keepLock=*/true));
    // The check-in left her lock at 1.2. Locking again at 1.1 moves it there, as the refusal below
    // confirms, while 1.2 stays the newest revision.
    alice->exchange(request::lock(src, "a.txt", "1.1"));

    EXPECT_EQ(refusalOf(alice->exchange(request::checkIn(src, "a.txt", "one, edited\n"))),
              "'a.txt' is locked by you at revision 1.1, but its newest revision is 1.2: check out the newest "
              "revision, bring your changes into it and check it in again.");
    // The refused check-in has stored nothing: the default revision is still that of the last good
    // one.
    EXPECT_EQ(textOf(the<ServerResponseGetRevision>(alice->exchange(request::get(src, "a.txt"))).content), "two\n");
}

TEST_P(ServerProtocol, RenameKeepsTheArchiveAndItsLockUnderTheNewName) {
    auto alice = listening("alice", src);
    alice->exchange(request::create(src, "a.txt", "one\n"));
    alice->exchange(request::create(src, "b.txt", "bee\n"));
    alice->exchange(request::lock(src, "a.txt"));

    auto answers = alice->exchange(request::rename(src, "a.txt", "c.txt"));
    ASSERT_EQ(codes(answers),
              (std::vector<int>{ServerNotificationRename::messageType, ServerResponseRename::messageType}));
    const auto& renamed = the<ServerNotificationRename>(answers);
    EXPECT_EQ(renamed.oldShortWorkfileName.get(), "a.txt");
    EXPECT_EQ(renamed.appendedPath.get(), "src");
    EXPECT_EQ(renamed.summary.shortWorkfileName.get(), "c.txt");
    // The path of the locked work file follows the new name, so the lock does not point to a file
    // that is gone.
    EXPECT_EQ(renamed.summary.lockedWorkfileName.get(), "C:\\work\\src\\c.txt");
    EXPECT_EQ(the<ServerResponseRename>(answers).summary.shortWorkfileName.get(), "c.txt");

    auto listing = loggedIn("bob")->exchange(request::registerFor(src));
    EXPECT_EQ(namesOf(the<ServerResponseRegisterClientListener>(listing)), (std::vector<std::string>{"b.txt", "c.txt"}));
    EXPECT_EQ(textOf(the<ServerResponseGetRevision>(alice->exchange(request::get(src, "c.txt"))).content), "one\n");
    // "B.TXT" collides with the existing b.txt, because letter case does not count for rename
    // either.
    EXPECT_EQ(refusalOf(alice->exchange(request::rename(src, "c.txt", "B.TXT"))), "An archive for 'B.TXT' already exists.");
}

TEST_P(ServerProtocol, NotificationsReachEveryListenerOfTheDirectoryInOrder) {
    auto alice = listening("alice", src);
    auto bob = listening("bob", src);
    // The same user as the second listener but another directory, so what counts is what a
    // connection registered for, not who is logged in.
    auto elsewhere = listening("bob", {"P", "Trunk", "doc"});

    alice->exchange(request::create(src, "a.txt", "one\n"));
    alice->exchange(request::lock(src, "a.txt"));
    alice->exchange(request::checkIn(src, "a.txt", "two\n", /*keepLock=*/true));
    alice->exchange(request::unlock(src, "a.txt"));
    alice->exchange(request::setObsolete(src, "a.txt"));
    // Renaming works on an obsolete archive too, and the mark stays: the last expected entry is
    // still obsolete.
    alice->exchange(request::rename(src, "a.txt", "z.txt"));

    // One entry for each of the six requests. The revision changes only with the check-in, whose
    // lock count is 1 because the lock was kept; the unlock and the obsolete mark share a message
    // type and differ in the flag.
    const std::vector<Seen> expected{
        {ServerNotificationCreateArchive::messageType, "a.txt", "1.1", 0, false, "src"},
        {ServerNotificationCheckOut::messageType, "a.txt", "1.1", 1, false, "src"},
        {ServerNotificationCheckIn::messageType, "a.txt", "1.2", 1, false, "src"},
        {ServerNotificationArchiveUpdate::messageType, "a.txt", "1.2", 0, false, "src"},
        {ServerNotificationArchiveUpdate::messageType, "a.txt", "1.2", 0, true, "src"},
        {ServerNotificationRename::messageType, "z.txt", "1.2", 0, true, "src"},
    };
    for (const Seen& want : expected) EXPECT_EQ(seen(*bob->next()), want);
    // The loop reads only the six expected notifications; this finds out whether a seventh
    // follows.
    EXPECT_TRUE(bob->quietFor(200));
    EXPECT_TRUE(elsewhere->quietFor(200)) << "another directory's changes";
}

// Windows clients see C:\work\Src and c:\WORK\src as one folder: so does
// the server, and each follower hears of changes in its own spelling.
TEST_P(ServerProtocol, FoldersMatchIgnoringLetterCaseAndNotificationsKeepEachSpelling) {
    // The umlauts are single bytes, 0xC4 and 0xE4, that differ only in case, so folding ASCII
    // letters alone would keep the two folders apart. A hex escape takes in all hex digits after
    // it: these end properly because n and N are none.
    const server::DirectoryKey alices{"P", "Trunk", "Src\\\xC4nderungen"};  // Src\Änderungen
    const server::DirectoryKey bobs{"P", "Trunk", "SRC\\\xE4NDERUNGEN"};    // SRC\äNDERUNGEN
    auto alice = listening("alice", alices);
    auto bob = listening("bob", bobs);
    alice->exchange(request::create(alices, "a.txt", "one\n"));
    auto heard = bob->expect<ServerNotificationCreateArchive>();
    EXPECT_EQ(heard->appendedPath.get(), bobs.appendedPath) << "bob's spelling";
    EXPECT_EQ(heard->summary.shortWorkfileName.get(), "a.txt");

    // A third spelling, neither alice's nor bob's, still finds the one archive.
    auto listing = bob->exchange(request::registerFor({"P", "Trunk", "src\\\xE4nderungen"}));
    EXPECT_EQ(the<ServerResponseRegisterClientListener>(listing).summaries.size(), 1u);
    EXPECT_EQ(textOf(the<ServerResponseGetRevision>(bob->exchange(request::get(bobs, "A.TXT"))).content), "one\n");
    EXPECT_EQ(refusalOf(bob->exchange(request::create(bobs, "A.txt", "two\n"))),
              "An archive for 'A.txt' already exists.");
}

// Many clients changing one directory at once: each gets its answers, and
// all of them hear of every change in one and the same order.
TEST_P(ServerProtocol, ConcurrentClientsHearOfAllChangesInOneCommitOrder) {
    constexpr int kClients = 8, kRounds = 4;
    std::vector<std::unique_ptr<WireClient>> clients;
    // Every client is registered before the first thread starts, so each is owed all changes from
    // the very first. Several connections share a user, four for each name.
    for (int i = 0; i < kClients; ++i) clients.push_back(listening(i % 2 ? "bob" : "alice", src));

    // Sized in advance and written by one thread per element, so it needs no lock. Only the
    // failure count is shared while the threads run, hence the atomic.
    std::vector<std::vector<Seen>> heard(kClients);
    std::atomic<int> failures{0};
    auto work = [&](int i) {
        WireClient& client = *clients[i];
        std::string name = "f" + std::to_string(i) + ".txt";
        // Reads to the transaction's end, keeping every notification in
        // arrival order. Others' notifications may come at any point; the
        // client's own (its file is its own) comes before its answer.
        auto run = [&](const ClientRequestMessage& request, int answerType) {
            // The number identifies the end of this very transaction, which is what stops the
            // reading loop.
            int number = client.sendTransaction(request);
            bool notified = false, answered = false;
            for (auto message = client.next();; message = client.next()) {
                if (auto notification = seen(*message)) {
                    heard[i].push_back(*notification);
                    if (notification->name == name) {
                        // Nobody else touches this file, so a second notification for it, or one
                        // after the answer, is an error.
                        if (notified || answered) ++failures;
                        notified = true;
                    }
                } else if (message->getMessageType() == answerType) {
                    // The answer may not overtake the client's own notification.
                    if (!notified) ++failures;
                    answered = true;
                } else if (message->getMessageType() == ServerResponseTransactionEnd::messageType &&
                           static_cast<const ServerResponseTransactionEnd&>(*message).transactionNumber.get() ==
                               number) {
                    // Leaves the loop. Notifications that arrive later are read by the next run,
                    // or after the threads are done.
                    break;
                } else if (message->getMessageType() != ServerResponseTransactionBegin::messageType) {
                    ++failures;
                }
            }
            if (!answered) ++failures;
        };
        // One notification for the create, then two in each round, for the lock and the check-in.
        // The check-in gives up the lock, so each round has to lock again.
        run(request::create(src, name, "0\n"), ServerResponseCreateArchive::messageType);
        for (int round = 1; round <= kRounds; ++round) {
            run(request::lock(src, name), ServerResponseLock::messageType);
            run(request::checkIn(src, name, std::to_string(round) + "\n"), ServerResponseCheckIn::messageType);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) threads.emplace_back(work, i);
    for (auto& thread : threads) thread.join();
    // Failures are counted in the threads and asserted here, after all have been joined. It stops
    // the test before the comparison of lists that would be wrong anyway.
    ASSERT_EQ(failures, 0);

    // 8 * (1 + 2 * 4) = 72 notifications that each client must hear.
    const std::size_t total = kClients * (1 + 2 * kRounds);
    // A client stops reading at the end of its own last transaction, when others may still be at
    // work, so the rest of the 72 is read first. Comparing each list with the first then shows
    // that all are in the same order.
    for (int i = 0; i < kClients; ++i) {
        while (heard[i].size() < total) heard[i].push_back(*seen(*clients[i]->next()));
        EXPECT_EQ(heard[i], heard[0]) << "client " << i;
    }
    for (int i = 0; i < kClients; ++i) {
        // Each file's own changes in the order its client made them.
        std::string name = "f" + std::to_string(i) + ".txt";
        std::vector<std::string> revisions;
        for (const Seen& notification : heard[0])
            if (notification.name == name) revisions.push_back(notification.revision);
        // The create and the first lock both show 1.1; after that each check-in brings a new
        // revision and the next lock repeats it. The last check-in, 1.5, has no lock after it,
        // which makes nine entries.
        EXPECT_EQ(revisions, (std::vector<std::string>{"1.1", "1.1", "1.2", "1.2", "1.3", "1.3", "1.4", "1.4", "1.5"}));
    }
}

// A client that reads nothing while it is owed megabytes is dropped once a
// notification finds its queue full; the others are served all along.
TEST_P(ServerProtocol, AClientTooFarBehindIsDroppedWithoutHoldingOthersUp) {
    auto alice = listening("alice", src);
    // One MiB, so the 64 requests below ask for 64 MiB in all.
    alice->exchange(request::create(src, "big.bin", std::string(1 << 20, '\0')));
    alice->exchange(request::create(src, "a.txt", "one\n"));
    auto slow = listening("bob", src);
    // The requests are encoded in advance and sent as raw bytes, because the usual exchange would
    // read the answers, and this client must read none.
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 64; ++i) {
        for (const auto& bytes : {encodeMessage(ClientRequestTransactionBegin(i, "srv")),
                                  encodeMessage(request::get(src, "big.bin")),
                                  encodeMessage(ClientRequestTransactionEnd(i, "srv"))})
            burst.insert(burst.end(), bytes.begin(), bytes.end());
    }
    slow->sendBytes(burst);

    bool dropped = false;
    // Each round causes two notifications for the slow client, one for the lock and one for the
    // unlock. The loop ends as soon as the log tells of the drop, and after 500 rounds at the
    // latest.
    for (int round = 0; round < 500 && !dropped; ++round) {
        // Asserted in every round, so alice must get her proper answer while the other client's
        // queue fills up.
        ASSERT_EQ(the<ServerResponseLock>(alice->exchange(request::lock(src, "a.txt"))).summary.lockCount.get(), 1);
        ASSERT_EQ(the<ServerResponseUnlock>(alice->exchange(request::unlock(src, "a.txt"))).summary.lockCount.get(), 0);
        dropped = server->log().find("closed: too far behind") != std::string::npos;
    }
    EXPECT_TRUE(dropped) << server->log();
    EXPECT_TRUE(slow->closedByServer(20000));
    EXPECT_EQ(codes(alice->exchange(request::heartBeat())), std::vector<int>{ServerResponseHeartBeat::messageType});
}

// The administrator removes a user while the server runs: the user's
// sessions end and the others hear of the locks that went with the user.
TEST_P(ServerProtocol, RemovingAConnectedUserEndsTheSessionAndReleasesTheLocks) {
    auto alice = listening("alice", src);
    auto bob = listening("bob", src);
    alice->exchange(request::create(src, "a.txt", "one\n"));
    alice->exchange(request::lock(src, "a.txt"));
    // Takes the notification of the create out of the way, so that of the lock is next.
    bob->next();
    EXPECT_EQ(bob->expect<ServerNotificationCheckOut>()->summary.lockCount.get(), 1);

    // Works on the store the running server uses; the server has to notice the change without
    // being restarted.
    command({"user", "remove", "alice", "--store", store().string()});
    EXPECT_TRUE(alice->closedByServer(5000)) << server->log();
    // The release reaches bob as the same kind of message as an ordinary unlock.
    auto released = bob->expect<ServerNotificationArchiveUpdate>();
    EXPECT_EQ(released->summary.shortWorkfileName.get(), "a.txt");
    EXPECT_EQ(released->summary.lockCount.get(), 0);
    EXPECT_NE(server->log().find("closed: user alice was removed"), std::string::npos) << server->log();
    EXPECT_EQ(codes(bob->exchange(request::lock(src, "a.txt"))),
              (std::vector<int>{ServerNotificationCheckOut::messageType, ServerResponseLock::messageType}))
        << "the file is free for the others";
}

TEST_P(ServerProtocol, ASignalStopsTheServerAndEndsEveryConnection) {
    for (int signal : {SIGINT, SIGTERM}) {
        // The first signal ended the server, so the second round needs a new one.
        if (!server->running()) start();
        auto alice = listening("alice", src);
        auto stranger = connect();
        // The third of three states a connection can be in when the signal comes: one listens, one
        // has not logged in, and this one has sent half a request whose rest never arrives. None
        // of them may hold up the stop.
        auto halfSent = loggedIn("bob");
        auto bytes = encodeMessage(request::create(src, "a.txt", "one\n"));
        bytes.resize(bytes.size() / 2);
        halfSent->sendBytes(bytes);
        // The stranger hears nothing before the signal, so the closing seen below is the work of
        // the stop.
        ASSERT_TRUE(stranger->quietFor(100));

        EXPECT_EQ(server->stop(signal), 0) << server->log();
        for (WireClient* client : {alice.get(), stranger.get(), halfSent.get()})
            EXPECT_TRUE(client->closedByServer(5000)) << strsignal(signal);
        // The log names the signal in the words of strsignal, so the test asks the same function
        // instead of spelling them out.
        EXPECT_NE(server->log().find(std::string("stopping on ") + strsignal(signal)), std::string::npos);
    }
    // "stopping" does not contain "stopped", so this needs a line of its own, written once the
    // stop is complete.
    EXPECT_NE(server->log().find("stopped"), std::string::npos);
}
