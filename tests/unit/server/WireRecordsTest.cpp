// The get answer sent in parts, its content from where it is: the parts
// together are the bytes of the whole message, as the protocol encodes it.
#include "protocol/Responses.h"
#include "server/WireRecords.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace server;

namespace {

// A stored content over bytes in memory.
class HeldStoredContent final : public StoredContent {
public:
    explicit HeldStoredContent(Bytes bytes) : bytes(std::move(bytes)) {}
    std::size_t size() const override { return bytes.size(); }
    void read(std::size_t offset, std::uint8_t* into, std::size_t length) override {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), length, into);
    }

private:
    Bytes bytes;
};

Bytes joined(const std::vector<MessagePart>& parts) {
    Bytes bytes;
    for (const auto& part : parts) {
        std::size_t at = bytes.size();
        bytes.resize(at + part.size());
        if (part.stored) part.stored->read(0, bytes.data() + at, part.size());
        else std::copy(part.bytes->begin(), part.bytes->end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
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
        for (bool stored : {false, true})
            for (const auto& [what, bytes] : contents) {
                MessagePart content{nullptr, nullptr};
                if (stored) content.stored = std::make_shared<HeldStoredContent>(bytes);
                else content.bytes = std::make_shared<const Bytes>(bytes);
                auto whole = answerWith(withInfo);
                whole.content = bytes;
                auto spliced = answerWith(withInfo);
                auto parts = encodeGetRevision(spliced, content);
                const std::string how = std::string(what) + (stored ? ", stored" : ", held") +
                                        (withInfo ? ", with information" : "");
                EXPECT_EQ(joined(parts), encodeMessage(whole)) << how;
                if (!bytes.empty()) {
                    auto same = [&](const MessagePart& part) {
                        return part.bytes == content.bytes && part.stored == content.stored;
                    };
                    EXPECT_NE(std::find_if(parts.begin(), parts.end(), same), parts.end()) << how << ": sent as it is";
                }
            }
}
