// A large revision goes to its workfile while it arrives: the same bytes and
// digest as a revision held whole, and a transfer cut in the middle leaves
// the workfile that was there before, byte for byte, and nothing beside it.
#include "tests/unit/exchange/DailyWorkFixture.h"

#include "tests/Patience.h"

namespace {

constexpr std::int32_t expandKeywords = 1 << ArchiveAttributes::EXPANDKEYWORDS;
constexpr std::int32_t protectWorkfile = 1 << ArchiveAttributes::PROTECTWORKFILE;

// Past any buffer of the reader's, with an odd tail; NUL and CR LF among them.
std::vector<std::uint8_t> largeContent(std::size_t size = (3u << 20) + 17) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 7;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class StreamedGet : public DailyWork {
protected:
    // The answer to the get just read, with revision 1.2 holding `content`.
    ServerResponseGetRevision answerOf(const ClientRequestGetRevision& request, const std::vector<std::uint8_t>& content,
                                       std::int32_t attributes) {
        ServerResponseGetRevision answer;
        answer.workfileName = request.commandArgs.workfileName;
        answer.projectName = request.projectName;
        answer.viewName = request.viewName;
        answer.appendedPath = request.appendedPath;
        answer.revisionString = "1.2";
        answer.summary = summary(request.commandArgs.shortWorkfileName.get(), "1.2", attributes);
        auto digest = sha1Digest(content);
        answer.summary.defaultRevisionDigest = std::vector<std::uint8_t>(digest.begin(), digest.end());
        answer.hasLogfileInfo = (attributes & expandKeywords) != 0;
        answer.content = content;
        return answer;
    }
    SCCRTN get(const std::function<void()>& serverSide) {
        return run(names({"a.c"}), [&](LONG n, LPCSTR* files) { return SccGet(context, nullptr, n, files, 0, nullptr); },
                   serverSide);
    }
    std::vector<std::uint8_t> bytesOf(const std::string& shortName) const {
        std::string text = contentOf(shortName);
        return {text.begin(), text.end()};
    }
};

}  // namespace

// Without keywords the content is streamed, with them it is held whole:
// either way the workfile holds it, protected as its archive says, and the
// digest the provider keeps for it is the content's.
TEST_F(StreamedGet, ALargeRevisionIsWrittenWithItsDigest) {
    const auto content = largeContent();
    for (std::int32_t attributes : {0, protectWorkfile, expandKeywords}) {
        SCOPED_TRACE(attributes);
        std::filesystem::remove(native("a.c"));
        SCCRTN result = get([&] {
            if (attributes == 0) answerListing();
            std::unique_ptr<ClientRequestGetRevision> request;
            std::int32_t number = readExchange(server, &request);
            server.send(answerOf(*request, content, attributes));
            server.send(transactionEnd(number));
        });
        EXPECT_EQ(result, SCC_OK);
        EXPECT_TRUE(bytesOf("a.c") == content);
        EXPECT_EQ(platform::files::isReadOnly(name("a.c")), attributes == protectWorkfile);
        EXPECT_EQ(entriesOf(native("a.c").parent_path()), std::vector<std::string>{"a.c"});
        EXPECT_EQ(app().getDigestManager().getDigest(name("a.c"), KeywordMode::None), sha1Digest(content));
        auto origin = app().getDigestManager().origin(name("a.c"));
        ASSERT_TRUE(origin);
        EXPECT_EQ(origin->revision, "1.2");
        EXPECT_EQ(origin->digest, digestBytes(sha1Digest(content)));
        platform::files::setReadOnly(name("a.c"), false);
    }
}

// The server's end goes away with half the answer sent: the workfile keeps
// what it held, and the file that was receiving the revision is gone.
TEST_F(StreamedGet, ATransferCutInTheMiddleLeavesTheWorkfileAsItWas) {
    write("a.c", "the previous revision, edited");
    dialogs->overwrite.add({false, false, true});  // Overwrite
    const auto folder = native("a.c").parent_path();
    SCCRTN result = get([&] {
        answerListing();
        std::unique_ptr<ClientRequestGetRevision> request;
        readExchange(server, &request);
        auto bytes = encodeMessage(answerOf(*request, largeContent(), 0));
        bytes.resize(bytes.size() / 2);
        server.sendBytes(bytes);
        // The revision is on its way into a file beside the workfile.
        EXPECT_TRUE(eventually([&] { return entriesOf(folder).size() == 2; }));
        server.hangUp();
    });
    EXPECT_NE(result, SCC_OK);
    EXPECT_EQ(contentOf("a.c"), "the previous revision, edited");
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"a.c"});
}

// What stands where the workfile goes cannot be replaced (a folder): the
// get fails, and the revision received beside it is removed.
TEST_F(StreamedGet, AWorkfileThatCannotBeReplacedKeepsNothingBesideIt) {
    std::filesystem::create_directories(native("a.c") / "inside");
    using std::filesystem::perms;
    // Read-only, as a workfile the get may replace unasked.
    std::filesystem::permissions(native("a.c"), perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
    SCCRTN result = get([&] {
        answerListing();
        std::unique_ptr<ClientRequestGetRevision> request;
        std::int32_t number = readExchange(server, &request);
        server.send(answerOf(*request, largeContent(), 0));
        server.send(transactionEnd(number));
    });
    EXPECT_EQ(result, SCC_E_NONSPECIFICERROR);
    EXPECT_TRUE(std::filesystem::is_directory(native("a.c") / "inside"));
    EXPECT_EQ(entriesOf(native("a.c").parent_path()), std::vector<std::string>{"a.c"});
}
