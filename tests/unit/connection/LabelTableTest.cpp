/*
 * Checks that LabelTable collects labels without duplicates and stands concurrent use. In the
 * first test, labels are encoded into a server response and decoded by a ByteReader that was
 * handed the table; the response itself is dropped, as only what reached the table matters. The
 * second test adds labels directly from one thread while another lists them.
 */
#include "platform/sync.h"
#include "protocol/MessageFactories.h"
#include "provider/cache/LabelTable.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> fullInformationWithLabels(std::initializer_list<const char*> labelStrings) {
    ServerResponseGetLogfileInfo response;
    for (const char* text : labelStrings) {
        LabelInfo label;
        label.pairCount = 1;
        label.pairs = {{1, 2}};
        label.labelString = text;
        response.logfileInfo.header.labels.push_back(label);
    }
    return encodeMessage(response);
}

void readThrough(LabelTable& table, const std::vector<std::uint8_t>& bytes) {
    MemoryByteSource source(bytes);
    ByteReader reader(source, &table);
    ASSERT_NE(ServerResponseFactory().createResponse(reader), nullptr);
}

TEST(LabelTable, ReadingFullInformationAddsEveryLabelOnce) {
    LabelTable table;
    readThrough(table, fullInformationWithLabels({}));
    std::vector<std::string> labels{"stale"};
    // The "stale" entry shows that getLabels replaces the list it is given; appending would leave
    // it there.
    table.getLabels(labels);
    EXPECT_TRUE(labels.empty());

    readThrough(table, fullInformationWithLabels({"A", "B"}));
    readThrough(table, fullInformationWithLabels({"B", "C"}));
    table.getLabels(labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C"}));
}

// The receive thread adds while an IDE thread lists (the sanitizer builds
// see any unlocked access).
TEST(LabelTable, AddingAndListingMayOverlap) {
    LabelTable table;
    platform::Thread adder;
    adder.start([&] {
        for (int i = 0; i < 2000; ++i) table.addLabel("label " + std::to_string(i));
    });
    std::vector<std::string> labels;
    for (int i = 0; i < 200; ++i) table.getLabels(labels);
    adder.join();
    table.getLabels(labels);
    // The 2000 texts all differ, so none merge, and join() before the last listing makes the count
    // exact.
    EXPECT_EQ(labels.size(), 2000u);
}

}  // namespace
