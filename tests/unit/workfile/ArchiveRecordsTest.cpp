// The parts of the archive records that expansion reads beyond the wire
// fields: each revision header names its author from the archive's texts it
// was read with, the check-in answer's pair included.
#include "protocol/Responses.h"
#include "provider/cache/ArchiveAttributes.h"
#include "tests/unit/workfile/ArchiveFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ArchiveRecords, RevisionHeadersCarryTheTextsOfTheirArchive) {
    ArchiveSpec spec = trunkArchive();
    spec.modifiers = "dev1,,dev3,";
    spec.revisions[1].creator = 1;
    spec.revisions[2].creator = 3;
    spec.revisions[3].creator = 4;
    LogfileInfo info = receivedArchive(spec);
    const auto& revisions = info.revisions.revisionHeaders;
    for (const RevisionHeader& revision : revisions) EXPECT_EQ(revision.modifierList, "dev1,,dev3,");
    EXPECT_EQ(revisions[0].author(), "dev1");
    EXPECT_EQ(revisions[1].author(), "");  // between two commas
    EXPECT_EQ(revisions[2].author(), "");  // after the last comma
    EXPECT_EQ(revisions[3].author(), std::nullopt);

    ServerResponseCheckIn answer;
    answer.hasLogfileInfo = true;
    answer.logfileInfo = info;
    answer.logfileInfo.header.accessList = "ann";
    answer.revisionPair.firstRevision = revisions[0];
    answer.revisionPair.secondRevision = revisions[1];
    answer.revisionPair.firstRevision.modifierList.clear();
    Bytes wire = encodeMessage(answer);
    MemoryByteSource source(wire.data() + 4, wire.size() - 4);  // after the type code
    ByteReader reader(source);
    ServerResponseCheckIn received;
    received.read(reader);
    EXPECT_EQ(received.revisionPair.firstRevision.modifierList, "dev1,,dev3,");
    EXPECT_EQ(received.revisionPair.secondRevision.accessList, "ann");
    EXPECT_EQ(received.revisionPair.firstRevision.author(), "dev1");
}

// The header's 16-bit word is widened with its sign.
TEST(ArchiveRecords, HeaderAttributesComeFromTheSignExtendedWord) {
    ArchiveSpec spec = trunkArchive();
    spec.attributeBits = static_cast<std::int16_t>(0x8024);
    LogfileInfo info = receivedArchive(spec);
    ArchiveAttributes attributes = ArchiveAttributes::fromHeader(info.header.logfileHeader.attributeBits.get());
    EXPECT_EQ(attributes.getWord(), 0xFFFF8024u);
    EXPECT_TRUE(attributes.isBinaryfile());
    EXPECT_TRUE(attributes.isExpandKeywords());
}

}  // namespace
