// The get answer sent in parts, its content from where it is: the parts
// together are the bytes of the whole message, as the protocol encodes it.
#include "protocol/Responses.h"
#include "server/WireRecords.h"

#include <algorithm>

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
