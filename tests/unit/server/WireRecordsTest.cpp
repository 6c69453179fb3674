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

Bytes joined(const std::vector<SharedBytes>& parts) {
    Bytes bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
}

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
        for (const auto& [what, bytes] : contents) {
            auto content = std::make_shared<const Bytes>(bytes);
            auto whole = answerWith(withInfo);
            whole.content = bytes;
            auto spliced = answerWith(withInfo);
            auto parts = encodeGetRevision(spliced, content);
            EXPECT_EQ(joined(parts), encodeMessage(whole)) << what << (withInfo ? ", with information" : "");
            if (!bytes.empty()) {
                EXPECT_NE(std::find(parts.begin(), parts.end(), content), parts.end()) << what << ": sent as it is";
            }
        }
}

std::vector<Revision> numberedRevisions(int first, int count) {
    std::vector<Revision> revisions;
    for (int number = first; number < first + count; ++number)
        revisions.push_back({number, "alice", 0, 1000 + number, 900, "change " + std::to_string(number)});
    return revisions;
}

// A history made as the store makes it, a few revisions at a time, each
// time after the encoded headers of the one before.
SharedHistory historyIn(const std::vector<std::vector<Revision>>& steps) {
    SharedHistory history;
    for (const auto& step : steps) {
        auto longer = std::make_shared<History>(history ? *history : History{});
        longer->append(step);
        longer->encodedHeaders = encodedRevisionHeaders(step, history ? history->encodedHeaders : nullptr);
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
        info.summary.defaultRevision = static_cast<int>(info.history->size());
        info.owner = "alice";
        info.labels = {{"release", 1}};

        ServerResponseCheckIn whole;
        whole.appendedPath = "src";
        whole.hasLogfileInfo = true;
        whole.logfileInfo = logfileInfo(info);
        auto spliced = whole;
        spliced.logfileInfo = logfileHeaderInfo(info);
        EXPECT_EQ(whole.logfileInfo.revisions.revisionHeaders.size(), info.history->size()) << what;
        auto parts = encodeWithHistory(spliced, info);
        EXPECT_EQ(joined(parts), encodeMessage(whole)) << what;
        EXPECT_NE(std::find(parts.begin(), parts.end(), info.history->encodedHeaders), parts.end())
            << what << ": sent as they are";
    }
}
