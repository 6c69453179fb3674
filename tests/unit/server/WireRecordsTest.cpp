// Answers sent in parts, a get's content and a history's revision headers
// from where they are: the parts together are the bytes of the whole
// message, as the protocol encodes it.
#include "protocol/Responses.h"
#include "server/WireRecords.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

using namespace server;

namespace {

// A stored content over bytes in memory.
class HeldStoredContent final : public StoredContent {
public:
    // Inside the parentheses the name means the parameter, not the member it hides, so the
    // caller's bytes are moved into the member; in the methods below it means the member.
    explicit HeldStoredContent(Bytes bytes) : bytes(std::move(bytes)) {}
    std::size_t size() const override { return bytes.size(); }
    // Nothing is checked here: offset plus length must stay within size(), and the target must
    // have room for length bytes.
    void read(std::size_t offset, std::uint8_t* into, std::size_t length) override {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), length, into);
    }

private:
    Bytes bytes;
};

// Puts the parts end to end in the order given, as a receiver would see them. A part with a stored
// content is read through it; any other must have its bytes set, since that pointer is followed
// unchecked.
Bytes joined(const std::vector<MessagePart>& parts) {
    Bytes bytes;
    for (const auto& part : parts) {
        // The old end is noted before growing, as it is where this part begins. The data pointer
        // is taken only after the resize, which may move the buffer.
        std::size_t at = bytes.size();
        bytes.resize(at + part.size());
        if (part.stored) part.stored->read(0, bytes.data() + at, part.size());
        else std::copy(part.bytes->begin(), part.bytes->end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return bytes;
}

// Each call builds an equal, separate answer with no content set, so two of them differ only in
// what the test then changes.
ServerResponseGetRevision answerWith(bool withInfo) {
    ServerResponseGetRevision answer;
    answer.workfileName = "C:\\work\\a.txt";
    answer.appendedPath = "src";
    answer.projectName = "P";
    answer.viewName = "Trunk";
    answer.revisionString = "1.2";
    answer.summary.shortWorkfileName = "a.txt";
    answer.summary.defaultRevisionString = "1.2";
    answer.hasLogfileInfo = withInfo;
    if (withInfo) answer.logfileInfo.header.owner = "alice";
    return answer;
}

}  // namespace

TEST(ZarnServerGetAnswer, ItsPartsAreTheWholeMessageWithTheContentSharedNotCopied) {
    const std::vector<std::pair<const char*, Bytes>> contents{
        {"a text", {'o', 'n', 'e', '\n'}}, {"no bytes", {}}, {"a large block", Bytes(300000, 0x5a)}};
    for (bool withInfo : {false, true})
        for (bool stored : {false, true})
            for (const auto& [what, bytes] : contents) {
                // Both pointers start null and just one is set below, so each content is tried
                // once as stored and once as held bytes.
                MessagePart content{nullptr, nullptr};
                if (stored) content.stored = std::make_shared<HeldStoredContent>(bytes);
                else content.bytes = std::make_shared<const Bytes>(bytes);
                auto whole = answerWith(withInfo);
                whole.content = bytes;
                // Its own content stays unset; the bytes reach the encoder only through the
                // separate part.
                auto spliced = answerWith(withInfo);
                auto parts = encodeGetRevision(spliced, content);
                const std::string how = std::string(what) + (stored ? ", stored" : ", held") +
                                        (withInfo ? ", with information" : "");
                EXPECT_EQ(joined(parts), encodeMessage(whole)) << how;
                // With no bytes there need be no part for the content, but the joined message must
                // still match.
                if (!bytes.empty()) {
                    // Compares pointers, not bytes: a part holding an equal copy of the content
                    // would not count.
                    auto same = [&](const MessagePart& part) {
                        return part.bytes == content.bytes && part.stored == content.stored;
                    };
                    EXPECT_NE(std::find_if(parts.begin(), parts.end(), same), parts.end()) << how << ": sent as it is";
                }
            }
}

// Numbers run from first to first + count - 1: (61, 10) gives 61 to 70, and revision 61 gets the
// time 1061.
std::vector<Revision> numberedRevisions(int first, int count) {
    std::vector<Revision> revisions;
    for (int number = first; number < first + count; ++number)
        revisions.push_back({number, "alice", 0, 1000 + number, 900, "change " + std::to_string(number)});
    return revisions;
}

// A history made as the store makes it, a few revisions at a time, each
// time from the one before.
SharedHistory historyIn(const std::vector<std::vector<Revision>>& steps) {
    SharedHistory history;
    for (const auto& step : steps) {
        // Each step appends to a copy, so the history before it is not changed; the first step
        // starts from an empty one. With no steps at all the result is null.
        auto longer = std::make_shared<History>(history ? *history : History{});
        longer->append(step, encodedRevisionHeaders);
        history = std::move(longer);
    }
    return history;
}

TEST(ZarnServerHistoryAnswer, ItsPartsAreTheWholeMessageWithTheHeadersOfEveryRevisionNewestFirst) {
    const std::vector<std::pair<const char*, std::vector<std::vector<Revision>>>> cases{
        {"one revision", {{{1, "alice", 0, 100, 90, "first"}}}},
        {"made in steps",
         {{{1, "alice", 0, 100, 90, "first"}, {2, "bob", 1, 200, 190, ""}},
          {{3, "alice", 0, 300, 290, "third\nline"}},
          {{4, "carol", 2, 400, 390, std::string(300, 'x')}}}},
        {"past blocks of revisions", {numberedRevisions(1, 60), numberedRevisions(61, 10), numberedRevisions(71, 130)}},
    };
    for (const auto& [what, steps] : cases) {
        ArchiveInfo info;
        info.summary.shortWorkfileName = "a.txt";
        info.history = historyIn(steps);
        // The size serves as the newest number because every case counts up from 1 without gaps:
        // 60 + 10 + 130 revisions end at 200.
        info.summary.defaultRevision = static_cast<int>(info.history->size());
        info.owner = "alice";
        info.labels = {{"release", 1}};

        ServerResponseCheckIn whole;
        whole.appendedPath = "src";
        whole.hasLogfileInfo = true;
        whole.logfileInfo = logfileInfo(info);
        auto spliced = whole;
        // Only the logfile information is replaced, so the headers have to come from the info
        // given to the encoder.
        spliced.logfileInfo = logfileHeaderInfo(info);
        // Makes sure the expected message really holds a header for each revision, as two messages
        // both lacking them would also compare equal.
        EXPECT_EQ(whole.logfileInfo.revisions.revisionHeaders.size(), info.history->size()) << what;
        auto parts = encodeWithHistory(spliced, info);
        EXPECT_EQ(joined(parts), encodeMessage(whole)) << what;
        // Each encoded block of the history must itself be among the parts, matched by pointer, so
        // encoding the headers anew would fail even with equal bytes.
        for (const auto& block : info.history->encodedHeaders()) {
            auto headers = [&](const MessagePart& part) { return part.bytes == block; };
            EXPECT_NE(std::find_if(parts.begin(), parts.end(), headers), parts.end()) << what << ": sent as they are";
        }
    }
}
