// Every message type against its protocol table: the bytes written by hand in
// table order, every field holding a value of its own, so that two fields of
// one type exchanged in a fields() definition show. A round trip cannot see
// that, since one definition serves both directions. Requests are checked as
// encoded, responses and notifications as decoded, field by field.
// WireVectorsTest holds the 5, 55 and 9000 requests and the 10006 response,
// whose fields are all of different types or values.
#include "WireBytes.h"

#include "protocol/MessageFactories.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes the argument record alone, with no message code or directory before it, so that a flag's
// table position is also its index in the result.
Bytes encoded(const CheckInCommandArgs& args) {
    ByteWriter writer;
    writer(args);
    return writer.take();
}

// Starts from a default-constructed request, so whatever the fill leaves alone is written with the
// value the record starts with.
template <class Request, class Fill>
Bytes encodedRequest(Fill fill) {
    Request request;
    fill(request);
    return encodeMessage(request);
}

// The directory the requests name; always project, view, appended path.
template <class Request>
void inDirectory(Request& request) {
    request.projectName = "proj";
    request.viewName = "view";
    request.appendedPath = "src/lib";
}
// Each text is a length and its characters, so this is 3 * 4 + 4 + 4 + 7 = 27 bytes. They follow
// the message code in the requests filled by inDirectory.
const Bytes directoryBytes = RawBytes().texts({"proj", "view", "src/lib"});

// Each command-argument record filled with values of its own, and its bytes.
GetRevisionCommandArgs getRevisionArgs() {
    // The three file names differ in directory or in name, so exchanging two of them changes the
    // bytes.
    GetRevisionCommandArgs args;
    args.userName = "ann";
    args.workfileName = "Z:\\tmp\\a1.c";
    args.fullWorkfileName = "Z:\\w\\a.c";
    args.shortWorkfileName = "a.c";
    args.labelString = "rel-1";
    args.revisionString = "1.4";
    args.reservedText = "reserved";
    args.byLabelFlag = true;
    return args;
}
const Bytes getRevisionArgsBytes =
    RawBytes().texts({"ann", "Z:\\tmp\\a1.c", "Z:\\w\\a.c", "a.c", "rel-1", "1.4", "reserved"}).byte(1);

// The workfile name and the full one differ only in case. The comparison is by byte, so that is
// enough to show an exchange, and also a change of case on the way. The reserved text comes before
// the revision here; in the get-revision record it comes after it.
LockRevisionCommandArgs lockArgs() {
    LockRevisionCommandArgs args;
    args.userName = "ann";
    args.workfileName = "Z:\\w\\a.c";
    args.fullWorkfileName = "Z:\\W\\A.C";
    args.shortWorkfileName = "a.c";
    args.checkOutComment = "editing";
    args.reservedText = "reserved";
    args.revisionString = "1.4";
    return args;
}
const Bytes lockArgsBytes =
    RawBytes().texts({"ann", "Z:\\w\\a.c", "Z:\\W\\A.C", "a.c", "editing", "reserved", "1.4"});

// The revision is 1.3 and not the "Default Revision" the record starts with, so the row shows that
// a value set by the caller replaces it.
UnlockRevisionCommandArgs unlockArgs() {
    UnlockRevisionCommandArgs args;
    args.userName = "ann";
    args.workfileName = "Z:\\w\\a.c";
    args.fullWorkfileName = "Z:\\W\\A.C";
    args.shortWorkfileName = "a.c";
    args.revisionString = "1.3";
    return args;
}
const Bytes unlockArgsBytes = RawBytes().texts({"ann", "Z:\\w\\a.c", "Z:\\W\\A.C", "a.c", "1.3"});

// Only the first and the fourth flag are set here. The sixth byte of checkInArgsBytes is 1 as
// well, because checkInFlagF starts as true and is left alone: 01 00 00 01 00 01 00 00.
CheckInCommandArgs checkInArgs() {
    CheckInCommandArgs args;
    args.lockFlag = true;
    args.applyLabelFlag = true;
    args.userName = "ann";
    args.shortWorkfileName = "a.c";
    args.fullWorkfileName = "Z:\\w\\a.c";
    args.checkInComment = "fix";
    args.lockedRevisionString = "1.4";
    args.labelString = "rel-2";
    // Project and view are written a second time inside the arguments. They carry other values
    // than the directory's "proj" and "view", since equal texts would hide a field filled from the
    // wrong place.
    args.projectName = "args-proj";
    args.viewName = "args-view";
    args.checkInTextI = "textI";
    // The two times stand next to each other at the end of the record and differ by one, so an
    // exchange shows in their lowest bytes, 01 and 02.
    args.workfileTimestamp = 1700000001;
    args.checkInDateB = 1700000002;
    return args;
}
const Bytes checkInArgsBytes =
    RawBytes()
        .append(hexBytes("01 00 00 01 00 01 00 00"))
        .texts({"ann", "a.c", "Z:\\w\\a.c", "fix", "1.4", "rel-2", "args-proj", "args-view", "textI"})
        .int32(1700000001)
        .int32(1700000002);

// The closing byte of createArchiveArgsBytes has no assignment here: it is the 0 the record starts
// with. It still has to be written, since the length of the content follows it in the message.
CreateArchiveCommandArgs createArchiveArgs() {
    CreateArchiveCommandArgs args;
    args.lockFlag = true;
    args.userName = "ann";
    args.fullWorkfileName = "Z:\\w\\new.c";
    args.archiveDescription = "Added from IDE.";
    args.workfileTimestamp = 1700000003;
    args.reservedText = "reserved";
    return args;
}
const Bytes createArchiveArgsBytes =
    RawBytes().byte(1).texts({"ann", "Z:\\w\\new.c", "Added from IDE."}).int32(1700000003).text("reserved").byte(0);

// Both sides are finished byte vectors once the table exists, so the encoding of every row runs
// before the first comparison. An exception from one encoder therefore ends the test with no row
// compared.
struct RequestRow {
    const char* what;
    Bytes actual;
    Bytes expected;
};

// The array is taken by reference so that its length is deduced, and a row added to a table is
// compared without further change. EXPECT goes on after a mismatch, and the trace names the row
// that failed.
template <std::size_t count>
void expectRows(const RequestRow (&rows)[count]) {
    for (const RequestRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(hexText(row.actual), hexText(row.expected));
    }
}

TEST(RequestTable, EveryRequestWritesItsFieldsInTableOrder) {
    const RequestRow rows[] = {
        {"6 transaction end", encodeMessage(ClientRequestTransactionEnd(42, "srv")),
         RawBytes().int32(6).int32(42).text("srv")},
        {"7 list projects", encodedRequest<ClientRequestListProjects>([](auto& r) { r.serverName = "srv"; }),
         RawBytes().int32(7).text("srv")},
        {"10 get revision",
         encodedRequest<ClientRequestGetRevision>([](auto& r) {
             inDirectory(r);
             r.commandArgs = getRevisionArgs();
         }),
         RawBytes().int32(10).append(directoryBytes).append(getRevisionArgsBytes)},
        {"40 check-in",
         encodedRequest<ClientRequestCheckIn>([](auto& r) {
             inDirectory(r);
             // The reserved int stands between the directory and the arguments and starts as 0, so
             // 9 shows both that it is written and where.
             r.reservedInt = 9;
             r.commandArgs = checkInArgs();
             // Carriage return, line feed and a zero byte: the content must go out unchanged
             // behind its length of 3, neither converted as text nor cut at the zero.
             r.workfileContent = hexBytes("0D 0A 00");
         }),
         RawBytes().int32(40).append(directoryBytes).int32(9).append(checkInArgsBytes)
             .int32(3).append(hexBytes("0D 0A 00"))},
        {"50 lock",
         encodedRequest<ClientRequestLock>([](auto& r) {
             inDirectory(r);
             r.commandArgs = lockArgs();
         }),
         RawBytes().int32(50).append(directoryBytes).append(lockArgsBytes)},
        {"60 unlock",
         encodedRequest<ClientRequestUnlock>([](auto& r) {
             inDirectory(r);
             r.commandArgs = unlockArgs();
         }),
         RawBytes().int32(60).append(directoryBytes).append(unlockArgsBytes)},
        {"70 register client listener",
         encodedRequest<ClientRequestRegisterClientListener>([](auto& r) { inDirectory(r); }),
         RawBytes().int32(70).append(directoryBytes)},
        {"80 create archive",
         encodedRequest<ClientRequestCreateArchive>([](auto& r) {
             inDirectory(r);
             r.reservedInt = 8;
             r.commandArgs = createArchiveArgs();
             r.workfileContent = hexBytes("61 0A");
         }),
         RawBytes().int32(80).append(directoryBytes).int32(8).append(createArchiveArgsBytes)
             .int32(2).append(hexBytes("61 0A"))},
        {"110 get logfile info",
         encodedRequest<ClientRequestGetLogfileInfo>([](auto& r) {
             inDirectory(r);
             r.shortWorkfileName = "a.c";
             // The record starts with 1 here. The 3 shows that the caller's value is written as a
             // full int and is not reduced to a flag.
             r.fullInfoFlag = 3;
         }),
         RawBytes().int32(110).append(directoryBytes).text("a.c").int32(3)},
        {"120 set obsolete",
         encodedRequest<ClientRequestSetObsolete>([](auto& r) {
             inDirectory(r);
             // Nothing else is set, yet the expected bytes end in a 1 after the name: that is the
             // value the record starts with.
             r.shortWorkfileName = "a.c";
         }),
         RawBytes().int32(120).append(directoryBytes).text("a.c").byte(1)},
        {"200 rename",
         encodedRequest<ClientRequestRename>([](auto& r) {
             inDirectory(r);
             r.userName = "ann";
             r.oldShortWorkfileName = "old.c";
             r.newShortWorkfileName = "new.c";
         }),
         RawBytes().int32(200).append(directoryBytes).texts({"ann", "old.c", "new.c"})},
        {"4444 stop", encodeMessage(ClientRequestStop()), RawBytes().int32(4444)},
    };
    expectRows(rows);
}

// The values a sender never varies are those the records start with; every
// other text starts empty, every flag false, every number 0.
TEST(RequestTable, RecordsStartWithTheValuesTheTablesFix) {
    // Nothing is filled in, so an empty text appears as the four zero bytes of its length. In the
    // check-in row the last three ints are the two times and the length of the empty content,
    // which is written even when no content follows.
    const RequestRow rows[] = {
        {"10 get revision", encodeMessage(ClientRequestGetRevision()),
         RawBytes().int32(10).texts(3, "").texts(7, "").byte(0)},
        {"40 check-in: flag F true", encodeMessage(ClientRequestCheckIn()),
         RawBytes().int32(40).texts(3, "").int32(0).append(hexBytes("00 00 00 00 00 01 00 00")).texts(9, "")
             .int32(0).int32(0).int32(0)},
        {"50 lock", encodeMessage(ClientRequestLock()), RawBytes().int32(50).texts(3, "").texts(7, "")},
        {"60 unlock: Default Revision", encodeMessage(ClientRequestUnlock()),
         RawBytes().int32(60).texts(3, "").texts(4, "").text("Default Revision")},
        {"80 create archive: no attributes", encodeMessage(ClientRequestCreateArchive()),
         RawBytes().int32(80).texts(3, "").int32(0).byte(0).texts(3, "").int32(0).text("").byte(0).int32(0)},
        {"110 get logfile info: full information", encodeMessage(ClientRequestGetLogfileInfo()),
         RawBytes().int32(110).texts(4, "").int32(1)},
        {"120 set obsolete: obsolete", encodeMessage(ClientRequestSetObsolete()),
         RawBytes().int32(120).texts(4, "").byte(1)},
    };
    expectRows(rows);
}

// One flag set at a time: each lands on its own byte of the eight.
TEST(RequestTable, EachCheckInFlagHasItsOwnByte) {
    using Args = CheckInCommandArgs;
    // Pointers to members let the loop walk the flags by table position: index 0 belongs to the
    // first byte, index 7 to the eighth. The order of this list is the expectation being tested.
    WireBool Args::*const flagsInTableOrder[] = {&Args::lockFlag,     &Args::checkInFlagB,   &Args::checkInFlagC,
                                                 &Args::applyLabelFlag, &Args::checkInFlagE, &Args::checkInFlagF,
                                                 &Args::checkInFlagG, &Args::checkInFlagH};
    for (std::size_t set = 0; set < std::size(flagsInTableOrder); ++set) {
        SCOPED_TRACE(set + 1);
        CheckInCommandArgs args;
        // Each flag is assigned, not just the chosen one, because checkInFlagF starts as true and
        // would add a second 1. With set = 3 only applyLabelFlag is true, and the bytes are 00 00
        // 00 01 00 00 00 00.
        for (auto flag : flagsInTableOrder) args.*flag = flag == flagsInTableOrder[set];
        Bytes expected(std::size(flagsInTableOrder), 0);
        expected[set] = 1;
        Bytes written = encoded(args);
        // Only the flag bytes are compared. The empty texts and the times behind them are covered
        // by the other tests of the record.
        EXPECT_EQ(hexText(Bytes(written.begin(), written.begin() + expected.size())), hexText(expected));
    }
}

// The values of one record's fields, distinct between the fields of a record
// and between sibling records, so that a value read into the wrong member
// shows. n counts the record's values in wire order.
struct Values {
    // The path of the record, such as info/revision1/number. It goes into the texts and the
    // traces, so a mismatch names the record a value came from.
    std::string tag;
    int base;

    std::string text(int n) const { return tag + "." + std::to_string(n); }
    // Base 1 and n = 3 give 103. Records with different bases cannot share a number as long as n
    // stays below 100.
    std::int32_t number(int n) const { return base * 100 + n; }
    // The shorts written use bases up to 23, so the values stay near 2300, well inside 16 bits.
    // From a base of 328 on they would no longer fit.
    std::int16_t shortNumber(int n) const { return static_cast<std::int16_t>(base * 100 + n); }
    // Here the cast does cut: base 21 and n = 9 give 345, which is kept as 89. The low four bits
    // are still n, so for n from 1 to 15 the byte is never 0. revisionBytes needs that for its
    // presence byte.
    std::uint8_t byteNumber(int n) const { return static_cast<std::uint8_t>(base * 16 + n); }
    // A record inside this one, or one of a list; siblings differ in k.
    Values part(const std::string& name, int k) const { return {tag + "/" + name, base + k}; }
};

// The zero in the middle and the 0xFF at the end show that the array is read by its length and
// keeps its high bytes. summaryBytes writes that length as a plain 3, so a change of size must be
// made there too.
Bytes digestOf(const Values& v) { return {v.byteNumber(1), 0x00, 0xFF}; }
// Both entries come from wire position 10 and differ by a suffix. The comparison is between maps,
// so it does not depend on the order in which the pairs were sent.
std::map<std::string, std::string> lockedRevisionsOf(const Values& v) {
    return {{"ann", v.text(10) + "a"}, {"bob", v.text(10) + "b"}};
}

// n follows the wire position. Position 9 is the digest, which derives from byteNumber(1), and
// position 12 is the obsolete flag, sent as 1, so neither number appears. A change of layout has
// to be made here and in expectSummary together.
Bytes summaryBytes(const Values& v) {
    return RawBytes()
        .texts({v.text(1), v.text(2)})
        .int32(v.number(3))
        .texts({v.text(4), v.text(5), v.text(6), v.text(7)})
        .int32(v.number(8))
        .int32(3).append(digestOf(v))
        .int32(2).texts({"ann", v.text(10) + "a", "bob", v.text(10) + "b"})
        .int32(v.number(11))
        .byte(1)
        .int32(v.number(13))
        .int32(v.number(14));
}

// The trace adds the record's tag, since this helper serves many messages, and 10070 calls it
// twice. The checks are not fatal, so a shifted field is reported together with those behind it.
void expectSummary(const SkinnyLogfileInfo& s, const Values& v) {
    SCOPED_TRACE(v.tag);
    EXPECT_EQ(s.shortWorkfileName.get(), v.text(1));
    EXPECT_EQ(s.lockedByString.get(), v.text(2));
    EXPECT_EQ(s.ignoredDateC.get(), v.number(3));
    EXPECT_EQ(s.ignoredTextD.get(), v.text(4));
    EXPECT_EQ(s.defaultRevisionString.get(), v.text(5));
    EXPECT_EQ(s.lockedWorkfileName.get(), v.text(6));
    EXPECT_EQ(s.ignoredTextG.get(), v.text(7));
    EXPECT_EQ(s.attributeBits.get(), v.number(8));
    EXPECT_EQ(s.defaultRevisionDigest.get(), digestOf(v));
    EXPECT_EQ(s.lockedRevisions.get(), lockedRevisionsOf(v));
    EXPECT_EQ(s.lockCount.get(), v.number(11));
    EXPECT_TRUE(s.obsoleteFlag.get());
    EXPECT_EQ(s.ignoredIntM.get(), v.number(13));
    EXPECT_EQ(s.ignoredIntN.get(), v.number(14));
}

// Two elements, each minor, ignored, major, ignored.
Bytes descriptorBytes(const Values& v) {
    RawBytes bytes;
    // The int counts elements, not shorts: two elements of four shorts each take the values 3 to
    // 10.
    bytes.int16(v.shortNumber(1)).int16(v.shortNumber(2)).int32(2);
    for (int n = 3; n <= 10; ++n) bytes.int16(v.shortNumber(n));
    return bytes;
}

void expectDescriptor(const RevisionDescriptor& d, const Values& v) {
    SCOPED_TRACE(v.tag);
    EXPECT_EQ(d.ignoredShortA.get(), v.shortNumber(1));
    EXPECT_EQ(d.ignoredShortB.get(), v.shortNumber(2));
    // Fatal, because indexing a shorter vector would be undefined. ASSERT returns from this helper
    // alone; the caller goes on with its own checks.
    ASSERT_EQ(d.elements.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const RevisionNumberElement& element = d.elements[i];
        // Each element takes four positions: element 0 has 3 to 6 and element 1 has 7 to 10, so
        // the major number of element 1 is position 9.
        EXPECT_EQ(element.minorNumber.get(), v.shortNumber(3 + 4 * i));
        EXPECT_EQ(element.ignoredShortB.get(), v.shortNumber(4 + 4 * i));
        EXPECT_EQ(element.majorNumber.get(), v.shortNumber(5 + 4 * i));
        EXPECT_EQ(element.ignoredShortD.get(), v.shortNumber(6 + 4 * i));
    }
}

// Fifteen shorts; the seventh, descriptorDepth, says whether the default
// branch follows.
Bytes logfileHeaderBytes(const Values& v, std::int16_t descriptorDepth) {
    RawBytes bytes;
    // Position 7 is left to the caller because it steers what is decoded after the header; 0
    // stands for no default branch.
    for (int n = 1; n <= 15; ++n) bytes.int16(n == 7 ? descriptorDepth : v.shortNumber(n));
    return bytes;
}

void expectLogfileHeader(const LogfileHeader& h, const Values& v, std::int16_t descriptorDepth) {
    SCOPED_TRACE(v.tag);
    EXPECT_EQ(h.ignoredShortA.get(), v.shortNumber(1));
    EXPECT_EQ(h.ignoredShortB.get(), v.shortNumber(2));
    EXPECT_EQ(h.ignoredShortC.get(), v.shortNumber(3));
    EXPECT_EQ(h.attributeBits.get(), v.shortNumber(4));
    EXPECT_EQ(h.ignoredShortE.get(), v.shortNumber(5));
    // For infoValues this is 1106, which has nothing to do with the two revisions sent. The list
    // has to be read by the count in front of it, not by this field.
    EXPECT_EQ(h.revisionCount.get(), v.shortNumber(6));
    EXPECT_EQ(h.descriptorDepth.get(), descriptorDepth);
    EXPECT_EQ(h.ignoredShortH.get(), v.shortNumber(8));
    EXPECT_EQ(h.ignoredShortI.get(), v.shortNumber(9));
    EXPECT_EQ(h.ignoredShortJ.get(), v.shortNumber(10));
    EXPECT_EQ(h.ignoredShortK.get(), v.shortNumber(11));
    EXPECT_EQ(h.ignoredShortL.get(), v.shortNumber(12));
    EXPECT_EQ(h.ignoredShortM.get(), v.shortNumber(13));
    EXPECT_EQ(h.ignoredShortN.get(), v.shortNumber(14));
    EXPECT_EQ(h.ignoredShortO.get(), v.shortNumber(15));
}

// Two number pairs, each major then minor.
Bytes labelBytes(const Values& v) {
    RawBytes bytes;
    // The count is a short and comes first, unlike the int in a descriptor, which follows two
    // ignored shorts. It is the real number of pairs: positions 4 to 7 hold two of them, and the
    // text is position 8.
    bytes.int16(2);
    for (int n = 2; n <= 7; ++n) bytes.int16(v.shortNumber(n));
    return bytes.text(v.text(8));
}

void expectLabel(const LabelInfo& l, const Values& v) {
    SCOPED_TRACE(v.tag);
    EXPECT_EQ(l.pairCount.get(), 2);
    EXPECT_EQ(l.ignoredShortB.get(), v.shortNumber(2));
    EXPECT_EQ(l.ignoredShortC.get(), v.shortNumber(3));
    ASSERT_EQ(l.pairs.size(), 2u);
    EXPECT_EQ(l.pairs[0].majorNumber.get(), v.shortNumber(4));
    EXPECT_EQ(l.pairs[0].minorNumber.get(), v.shortNumber(5));
    EXPECT_EQ(l.pairs[1].majorNumber.get(), v.shortNumber(6));
    EXPECT_EQ(l.pairs[1].minorNumber.get(), v.shortNumber(7));
    EXPECT_EQ(l.labelString.get(), v.text(8));
}

// Optional data, when present, is two ints and a short after the descriptor.
Bytes revisionBytes(const Values& v, bool withOptionalData) {
    RawBytes bytes;
    bytes.int16(v.shortNumber(1)).int16(v.shortNumber(2)).int16(v.shortNumber(3));
    bytes.int32(v.number(4)).int32(v.number(5)).int32(v.number(6));
    bytes.byte(v.byteNumber(7)).byte(v.byteNumber(8));
    // This byte is a value and also the switch for the optional data. It is sent as byteNumber(9),
    // which is not 1, so the reader has to take such a byte as "present" and still keep it
    // unchanged.
    bytes.byte(withOptionalData ? v.byteNumber(9) : 0).byte(v.byteNumber(10));
    for (int n = 11; n <= 15; ++n) bytes.int16(v.shortNumber(n));
    bytes.append(descriptorBytes(v.part("number", 1)));
    Values optional = v.part("optional", 2);
    // Ten bytes that exist in one form only. The descriptor counts as position 16 and this data as
    // 17, which is why the description is 18 in either form.
    if (withOptionalData) bytes.int32(optional.number(1)).int32(optional.number(2)).int16(optional.shortNumber(3));
    return bytes.text(v.text(18));
}

void expectRevision(const RevisionHeader& r, const Values& v, bool withOptionalData) {
    SCOPED_TRACE(v.tag);
    EXPECT_EQ(r.ignoredShortA.get(), v.shortNumber(1));
    EXPECT_EQ(r.creatorIndex.get(), v.shortNumber(2));
    EXPECT_EQ(r.ignoredShortC.get(), v.shortNumber(3));
    EXPECT_EQ(r.ignoredIntD.get(), v.number(4));
    EXPECT_EQ(r.ignoredDateE.get(), v.number(5));
    EXPECT_EQ(r.checkInDate.get(), v.number(6));
    EXPECT_EQ(r.ignoredByteG.get(), v.byteNumber(7));
    EXPECT_EQ(r.ignoredByteH.get(), v.byteNumber(8));
    EXPECT_EQ(r.hasOptionalData.get(), withOptionalData ? v.byteNumber(9) : 0);
    EXPECT_EQ(r.labelFallbackFlag.get(), v.byteNumber(10));
    // For the first revision of infoValues the depth is 1511, though its descriptor has two
    // elements. The elements have to be counted by the descriptor's own int.
    EXPECT_EQ(r.depth.get(), v.shortNumber(11));
    EXPECT_EQ(r.ignoredShortL.get(), v.shortNumber(12));
    EXPECT_EQ(r.ignoredShortM.get(), v.shortNumber(13));
    EXPECT_EQ(r.ignoredShortN.get(), v.shortNumber(14));
    EXPECT_EQ(r.ignoredShortO.get(), v.shortNumber(15));
    expectDescriptor(r.revisionDescriptor, v.part("number", 1));
    // In the form without optional data its members are not looked at. The check of the
    // description below then shows that no bytes were taken for them.
    if (withOptionalData) {
        Values optional = v.part("optional", 2);
        EXPECT_EQ(r.optionalData.ignoredIntA.get(), optional.number(1));
        EXPECT_EQ(r.optionalData.ignoredIntB.get(), optional.number(2));
        EXPECT_EQ(r.optionalData.ignoredShortC.get(), optional.shortNumber(3));
    }
    EXPECT_EQ(r.description.get(), v.text(18));
}

// logfileInfoBytes writes the length of this array as a plain 2, so the two must change together.
Bytes ignoredBytesOf(const Values& v) { return {v.byteNumber(10), 0x4A}; }

// The full information: a header with two labels (and the default branch
// when asked for), two revisions of which the first has optional data.
Bytes logfileInfoBytes(const Values& v, bool withDefaultBranch) {
    Values header = v.part("header", 1);
    // For infoValues the header's base is 11, so the depth sent is 1107, while the branch behind
    // it has two elements. What matters for the presence of the branch is only that the depth is
    // not 0.
    std::int16_t depth = withDefaultBranch ? header.shortNumber(7) : 0;
    RawBytes bytes;
    bytes.append(logfileHeaderBytes(header, depth));
    if (withDefaultBranch) bytes.append(descriptorBytes(v.part("branch", 2)));
    // The list counts are ints, here for the labels and below for the revisions. Each sibling has
    // a base of its own, 13 and 14 for the labels of infoValues, so exchanged elements show.
    bytes.int32(2).append(labelBytes(v.part("label1", 3))).append(labelBytes(v.part("label2", 4)));
    bytes.texts({v.text(5), v.text(6), v.text(7), v.text(8), v.text(9)}).int32(2).append(ignoredBytesOf(v));
    bytes.int32(2);
    // The revision with optional data goes first, so that a wrong size for it would also spoil the
    // second revision and the closing text.
    bytes.append(revisionBytes(v.part("revision1", 5), true)).append(revisionBytes(v.part("revision2", 6), false));
    return bytes.text(v.text(20));
}

void expectLogfileInfo(const LogfileInfo& info, const Values& v, bool withDefaultBranch) {
    SCOPED_TRACE(v.tag);
    const LogfileHeaderInfo& h = info.header;
    Values header = v.part("header", 1);
    // The expected depth is derived as in logfileInfoBytes, so both functions must be called with
    // the same withDefaultBranch.
    expectLogfileHeader(h.logfileHeader, header, withDefaultBranch ? header.shortNumber(7) : 0);
    if (withDefaultBranch) expectDescriptor(h.defaultBranch, v.part("branch", 2));
    ASSERT_EQ(h.labels.size(), 2u);
    expectLabel(h.labels[0], v.part("label1", 3));
    expectLabel(h.labels[1], v.part("label2", 4));
    EXPECT_EQ(h.accessList.get(), v.text(5));
    EXPECT_EQ(h.modifierList.get(), v.text(6));
    EXPECT_EQ(h.commentPrefix.get(), v.text(7));
    EXPECT_EQ(h.owner.get(), v.text(8));
    EXPECT_EQ(h.moduleDescription.get(), v.text(9));
    EXPECT_EQ(h.ignoredBytesJ.get(), ignoredBytesOf(v));
    ASSERT_EQ(info.revisions.revisionHeaders.size(), 2u);
    expectRevision(info.revisions.revisionHeaders[0], v.part("revision1", 5), true);
    expectRevision(info.revisions.revisionHeaders[1], v.part("revision2", 6), false);
    EXPECT_EQ(info.ignoredTextC.get(), v.text(20));
}

// The two revisions follow each other with no count before them, unlike the list in
// logfileInfoBytes. One has optional data and the other has none, so exchanging them shows in the
// layout as well as in the values.
Bytes revisionPairBytes(const Values& v) {
    return RawBytes()
        .append(revisionBytes(v.part("first", 1), true))
        .append(revisionBytes(v.part("second", 2), false))
        .int32(v.number(3))
        .int32(v.number(4));
}

void expectRevisionPair(const RevisionHeaderPair& pair, const Values& v) {
    SCOPED_TRACE(v.tag);
    expectRevision(pair.firstRevision, v.part("first", 1), true);
    expectRevision(pair.secondRevision, v.part("second", 2), false);
    EXPECT_EQ(pair.ignoredIntC.get(), v.number(3));
    EXPECT_EQ(pair.ignoredIntD.get(), v.number(4));
}

// Must stay above summaryChangeBody, archiveChangeBody and moveFileBody, which use it while they
// are initialised: within one source file, namespace-scope objects are initialised in order of
// definition. The bases below are spaced so that nested parts do not meet: infoValues starts at 10
// and its deepest part reaches 18, while pairValues starts at 20.
const Values summaryValues{"summary", 1};
const Values secondSummaryValues{"summary2", 2};
const Values infoValues{"info", 10};
const Values pairValues{"pair", 20};

using Check = std::function<void(const ServerResponseMessage&)>;

// Turns the field checks for one response class into a Check on the base class. The dynamic_cast
// proves that the factory built that very class and not just a message with the right code. If it
// fails, the fatal assertion leaves the lambda before the null pointer is used.
template <class Response, class Fields>
Check expect(Fields fields) {
    // Captured by copy, because the check runs later from the table, when the parameter of this
    // call no longer exists.
    return [fields](const ServerResponseMessage& message) {
        const auto* typed = dynamic_cast<const Response*>(&message);
        ASSERT_NE(typed, nullptr);
        fields(*typed);
    };
}

// The body holds the fields without the code. expectRow writes the code in front of it and also
// expects it back from getMessageType, so one value serves as input and as expectation.
struct ResponseRow {
    std::int32_t code;
    Bytes body;
    Check check;
};

// What the bytes after the message start with: it must end where its table ends.
constexpr std::int32_t nextMessage = 0x13572468;

void expectRow(const ResponseRow& row) {
    Bytes bytes = RawBytes().int32(row.code).append(row.body).int32(nextMessage);
    MemoryByteSource source(bytes);
    ByteReader reader(source);
    std::unique_ptr<ServerResponseMessage> message;
    // An exception is reported for this row and ends this helper only; the loop in the test goes
    // on with the next row.
    ASSERT_NO_THROW(message = ServerResponseFactory().createResponse(reader));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getMessageType(), row.code);
    row.check(*message);
    WireInt next;
    // The same reader goes on where the message stopped. A message that took too few bytes leaves
    // some of its own in front of the marker, and one that took too many has already used part of
    // it, so in neither case does the marker come out. This catches a wrong length even when the
    // fields looked right.
    ASSERT_NO_THROW(reader(next));
    EXPECT_EQ(next.get(), nextMessage);
}

// Layouts that several codes share.
const Bytes summaryChangeBody =
    RawBytes().texts({"A", "src/lib", "proj", "view", "E"}).append(summaryBytes(summaryValues));
// The parameter is auto so that expect can use the check with each class that has these members;
// 16000 and 16030 share it.
const auto summaryChange = [](const auto& m) {
    EXPECT_EQ(m.ignoredTextA.get(), "A");
    EXPECT_EQ(m.appendedPath.get(), "src/lib");
    EXPECT_EQ(m.projectName.get(), "proj");
    EXPECT_EQ(m.viewName.get(), "view");
    EXPECT_EQ(m.ignoredTextE.get(), "E");
    expectSummary(m.summary, summaryValues);
};

const Bytes archiveChangeBody =
    RawBytes().texts({"A", "B", "src/lib", "proj", "view", "F", "G"}).append(summaryBytes(summaryValues));
// Used for 16010, 16040 and 16070. Compared with summaryChange there is one more ignored text
// before the path and one more after the view, so the two bodies are not interchangeable.
const auto archiveChange = [](const auto& m) {
    EXPECT_EQ(m.ignoredTextA.get(), "A");
    EXPECT_EQ(m.ignoredTextB.get(), "B");
    EXPECT_EQ(m.appendedPath.get(), "src/lib");
    EXPECT_EQ(m.projectName.get(), "proj");
    EXPECT_EQ(m.viewName.get(), "view");
    EXPECT_EQ(m.ignoredTextF.get(), "F");
    EXPECT_EQ(m.ignoredTextG.get(), "G");
    expectSummary(m.summary, summaryValues);
};

// Serves the response 10210 and the notification 16100. The table is sent as its number of
// entries, then key and value in turn. The two paths differ, so exchanging origin and destination
// shows.
const Bytes moveFileBody = RawBytes()
                               .texts({"A", "proj", "view", "src/from", "src/to", "a.c"})
                               .int32(2).texts({"k1", "v1", "k2", "v2"})
                               .append(summaryBytes(summaryValues));
const auto moveFile = [](const auto& m) {
    EXPECT_EQ(m.ignoredTextA.get(), "A");
    EXPECT_EQ(m.projectName.get(), "proj");
    EXPECT_EQ(m.viewName.get(), "view");
    EXPECT_EQ(m.originAppendedPath.get(), "src/from");
    EXPECT_EQ(m.destinationAppendedPath.get(), "src/to");
    EXPECT_EQ(m.shortWorkfileName.get(), "a.c");
    EXPECT_EQ(m.ignoredTableG.get(), (std::map<std::string, std::string>{{"k1", "v1"}, {"k2", "v2"}}));
    expectSummary(m.summary, summaryValues);
};

// 10040 in both forms, its three ignored flags set differently in each, so
// that any two of them exchanged show in one of the rows.
Bytes checkInBody(const char* flagsGHI, bool withFullInformation) {
    RawBytes bytes;
    // flagsGHI has to give three bytes, one for each ignored flag, because the int 4711 follows
    // them directly.
    bytes.texts({"Z:\\w\\a.c", "B", "src/lib", "proj", "view", "F"}).append(hexBytes(flagsGHI)).int32(4711);
    // The presence byte comes after the summary, so the summary is there in both forms. The full
    // information and the pair of revisions depend on this one byte together.
    bytes.append(summaryBytes(summaryValues)).byte(withFullInformation ? 1 : 0);
    if (withFullInformation) bytes.append(logfileInfoBytes(infoValues, false)).append(revisionPairBytes(pairValues));
    return bytes;
}
Check checkIn(bool g, bool h, bool i, bool withFullInformation) {
    return expect<ServerResponseCheckIn>([=](const ServerResponseCheckIn& m) {
        EXPECT_EQ(m.workfileName.get(), "Z:\\w\\a.c");
        EXPECT_EQ(m.ignoredTextB.get(), "B");
        EXPECT_EQ(m.appendedPath.get(), "src/lib");
        EXPECT_EQ(m.projectName.get(), "proj");
        EXPECT_EQ(m.viewName.get(), "view");
        EXPECT_EQ(m.ignoredTextF.get(), "F");
        EXPECT_EQ(m.ignoredFlagG.get(), g);
        EXPECT_EQ(m.ignoredFlagH.get(), h);
        EXPECT_EQ(m.ignoredFlagI.get(), i);
        EXPECT_EQ(m.ignoredIntJ.get(), 4711);
        expectSummary(m.summary, summaryValues);
        EXPECT_EQ(m.hasLogfileInfo.get(), withFullInformation);
        if (withFullInformation) {
            expectLogfileInfo(m.logfileInfo, infoValues, false);
            expectRevisionPair(m.revisionPair, pairValues);
        }
    });
}

TEST(ResponseTable, EveryResponseAndNotificationReadsItsFieldsInTableOrder) {
    const Bytes summary = summaryBytes(summaryValues);
    const ResponseRow rows[] = {
        {10005, RawBytes().int32(41).text("srv"), expect<ServerResponseTransactionBegin>([](const auto& m) {
             EXPECT_EQ(m.transactionNumber.get(), 41);
             EXPECT_EQ(m.serverName.get(), "srv");
         })},
        {10010,
         RawBytes()
             .texts({"Z:\\w\\a.c", "B", "src/lib", "proj", "view", "1.4", "rel-1"})
             .append(summary)
             .int32(3).append(hexBytes("61 00 0A"))
             .byte(1)
             .append(logfileInfoBytes(infoValues, true)),
         expect<ServerResponseGetRevision>([](const auto& m) {
             EXPECT_EQ(m.workfileName.get(), "Z:\\w\\a.c");
             EXPECT_EQ(m.ignoredTextB.get(), "B");
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             EXPECT_EQ(m.revisionString.get(), "1.4");
             EXPECT_EQ(m.labelString.get(), "rel-1");
             expectSummary(m.summary, summaryValues);
             // The zero byte in the middle shows that the content is read by its length of 3. If
             // it ended early, the presence byte behind it would be misread.
             EXPECT_EQ(m.content.get(), hexBytes("61 00 0A"));
             EXPECT_TRUE(m.hasLogfileInfo.get());
             expectLogfileInfo(m.logfileInfo, infoValues, true);
         })},
        {10040, checkInBody("01 00 00", true), checkIn(true, false, false, true)},
        {10040, checkInBody("00 01 00", false), checkIn(false, true, false, false)},
        {10050, RawBytes().texts({"Z:\\w\\a.c", "B", "C", "D", "E", "F"}).append(summary),
         expect<ServerResponseLock>([](const auto& m) {
             // Each ignored text holds the letter that ends its member's name, so a mismatch says
             // at once which two fields were exchanged.
             EXPECT_EQ(m.workfileName.get(), "Z:\\w\\a.c");
             EXPECT_EQ(m.ignoredTextB.get(), "B");
             EXPECT_EQ(m.ignoredTextC.get(), "C");
             EXPECT_EQ(m.ignoredTextD.get(), "D");
             EXPECT_EQ(m.ignoredTextE.get(), "E");
             EXPECT_EQ(m.ignoredTextF.get(), "F");
             expectSummary(m.summary, summaryValues);
         })},
        {10055, RawBytes().texts({"srv", "B"}).byte(1).byte(0).text("no such user"),
         expect<ServerResponseLogin>([](const auto& m) {
             EXPECT_EQ(m.serverName.get(), "srv");
             EXPECT_EQ(m.ignoredTextB.get(), "B");
             // The results are sent as 1 and 0, so they cannot be exchanged unseen.
             EXPECT_TRUE(m.loginResult.get());
             EXPECT_FALSE(m.secondLoginResult.get());
             EXPECT_EQ(m.failureReason.get(), "no such user");
         })},
        {10060, RawBytes().texts({"Z:\\w\\a.c", "a.c", "src/lib", "proj", "view", "F"}).append(summary),
         expect<ServerResponseUnlock>([](const auto& m) {
             EXPECT_EQ(m.workfileName.get(), "Z:\\w\\a.c");
             EXPECT_EQ(m.shortWorkfileName.get(), "a.c");
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             EXPECT_EQ(m.ignoredTextF.get(), "F");
             expectSummary(m.summary, summaryValues);
         })},
        {10070,
         RawBytes().texts({"src/lib", "proj", "view"}).int32(5)
             .int32(2).append(summary).append(summaryBytes(secondSummaryValues)),
         expect<ServerResponseRegisterClientListener>([](const auto& m) {
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             // This int is 5 and the count behind it is 2. A reader that took the first for the
             // count would look for five summaries.
             EXPECT_EQ(m.ignoredIntD.get(), 5);
             ASSERT_EQ(m.summaries.size(), 2u);
             expectSummary(m.summaries[0], summaryValues);
             // Its base is 2 against 1 for the first summary, so a reversed list or a repeated
             // element shows in the texts and numbers.
             expectSummary(m.summaries[1], secondSummaryValues);
         })},
        {10080,
         RawBytes().texts({"src/lib", "proj", "view"}).byte(1).append(logfileInfoBytes(infoValues, false))
             .append(summary),
         expect<ServerResponseCreateArchive>([](const auto& m) {
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             EXPECT_TRUE(m.ignoredFlagD.get());
             // The information comes before the summary here and has no default branch; 10010 and
             // 10110 send the form with one.
             expectLogfileInfo(m.logfileInfo, infoValues, false);
             expectSummary(m.summary, summaryValues);
         })},
        {10110,
         RawBytes().texts({"proj", "view", "src/lib", "a.c"}).int32(6).append(logfileInfoBytes(infoValues, true)),
         expect<ServerResponseGetLogfileInfo>([](const auto& m) {
             // The order is project, view, path, whereas 10070 and 10080 send the path first.
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
             EXPECT_EQ(m.shortWorkfileName.get(), "a.c");
             EXPECT_EQ(m.ignoredIntE.get(), 6);
             expectLogfileInfo(m.logfileInfo, infoValues, true);
         })},
        {10200, RawBytes().texts({"A", "B", "C", "D", "E", "F"}).append(summary),
         expect<ServerResponseRename>([](const auto& m) {
             EXPECT_EQ(m.ignoredTextA.get(), "A");
             EXPECT_EQ(m.ignoredTextB.get(), "B");
             EXPECT_EQ(m.ignoredTextC.get(), "C");
             EXPECT_EQ(m.ignoredTextD.get(), "D");
             EXPECT_EQ(m.ignoredTextE.get(), "E");
             EXPECT_EQ(m.ignoredTextF.get(), "F");
             expectSummary(m.summary, summaryValues);
         })},
        {10210, moveFileBody, expect<ServerResponseMoveFile>(moveFile)},
        {10500,
         RawBytes()
             .text("srv")
             .int32(2).texts({"alpha", "beta"})
             .int32(2).int32(2).texts({"k1", "v1", "k2", "v2"}).int32(1).texts({"k3", "v3"}),
         expect<ServerResponseListProjects>([](const auto& m) {
             EXPECT_EQ(m.serverName.get(), "srv");
             EXPECT_EQ(m.projectNames.get(), (std::vector<std::string>{"alpha", "beta"}));
             // The maps have unequal sizes, 2 and 1. The outer count and the count of each map
             // must be read separately, or the third pair would land in the wrong map.
             EXPECT_EQ(m.projectProperties.get(), (std::vector<std::map<std::string, std::string>>{
                                                      {{"k1", "v1"}, {"k2", "v2"}}, {{"k3", "v3"}}}));
         })},
        {13010, RawBytes().texts({"checked in", "proj", "view", "src/lib", "a.c", "Info"}),
         expect<ServerResponseInfoMessage>([](const auto& m) {
             EXPECT_EQ(m.message.get(), "checked in");
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
             EXPECT_EQ(m.shortWorkfileName.get(), "a.c");
             EXPECT_EQ(m.messagePrefix.get(), "Info");
         })},
        {13020, RawBytes().texts({"boom", "proj", "view", "src/lib"}), expect<ServerResponseError>([](const auto& m) {
             EXPECT_EQ(m.errorMessage.get(), "boom");
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
         })},
        {14000, RawBytes().texts({"A", "B", "C"}).int32(2).texts({"d1", "d2"}).byte(1).byte(0),
         expect<ServerResponseProjectControl>([](const auto& m) {
             EXPECT_EQ(m.ignoredTextA.get(), "A");
             EXPECT_EQ(m.ignoredTextB.get(), "B");
             EXPECT_EQ(m.ignoredTextC.get(), "C");
             EXPECT_EQ(m.ignoredListD.get(), (std::vector<std::string>{"d1", "d2"}));
             // Unequal flags again, to tell E from F.
             EXPECT_TRUE(m.ignoredFlagE.get());
             EXPECT_FALSE(m.ignoredFlagF.get());
         })},
        {16000, summaryChangeBody, expect<ServerNotificationCheckIn>(summaryChange)},
        {16010, archiveChangeBody, expect<ServerNotificationCheckOut>(archiveChange)},
        {16020, RawBytes().texts({"A", "proj", "view", "src/lib", "E"}).append(summary),
         expect<ServerNotificationCreateArchive>([](const auto& m) {
             // The members are those of summaryChange, but the path comes after the view instead
             // of before the project, so the shared body does not fit.
             EXPECT_EQ(m.ignoredTextA.get(), "A");
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
             EXPECT_EQ(m.ignoredTextE.get(), "E");
             expectSummary(m.summary, summaryValues);
         })},
        {16030, summaryChangeBody, expect<ServerNotificationHeaderChange>(summaryChange)},
        {16040, archiveChangeBody, expect<ServerNotificationArchiveUpdate>(archiveChange)},
        {16070, archiveChangeBody, expect<ServerNotificationArchiveRefresh>(archiveChange)},
        {16080, RawBytes().texts({"a.c", "src/lib", "proj", "view", "E"}),
         expect<ServerNotificationRemove>([](const auto& m) {
             // This notification ends after its five texts, with no summary. A reader that looked
             // for one would run into the marker.
             EXPECT_EQ(m.shortWorkfileName.get(), "a.c");
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             EXPECT_EQ(m.ignoredTextE.get(), "E");
         })},
        {16090, RawBytes().texts({"old.c", "B", "src/lib", "proj", "view", "F"}).append(summary),
         expect<ServerNotificationRename>([](const auto& m) {
             EXPECT_EQ(m.oldShortWorkfileName.get(), "old.c");
             EXPECT_EQ(m.ignoredTextB.get(), "B");
             EXPECT_EQ(m.appendedPath.get(), "src/lib");
             EXPECT_EQ(m.projectName.get(), "proj");
             EXPECT_EQ(m.viewName.get(), "view");
             EXPECT_EQ(m.ignoredTextF.get(), "F");
             expectSummary(m.summary, summaryValues);
         })},
        {16100, moveFileBody, expect<ServerNotificationMoveFile>(moveFile)},
        {19000, RawBytes().text("srv"),
         expect<ServerResponseHeartBeat>([](const auto& m) { EXPECT_EQ(m.serverName.get(), "srv"); })},
    };
    // The trace gives the code, so a failure inside a shared check still tells which message type
    // it belongs to.
    for (const ResponseRow& row : rows) {
        SCOPED_TRACE(row.code);
        expectRow(row);
    }
}

}  // namespace
