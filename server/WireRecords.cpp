/*
 * Turns the store's summaries, revisions and archive information into the records the clients
 * read, and encodes answers whose bulk is already held elsewhere. The conversion functions fill
 * plain records. encodeWithHistory and encodeGetRevision instead walk an answer's fields with a
 * SplicingWriter, which puts a count and ready-made parts where one field would have gone. What
 * comes out is a list of message parts whose order is the order of the bytes on the wire.
 */
#include "server/WireRecords.h"

#include "protocol/ByteWriter.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace server {

namespace {

// Writes fields as ByteWriter does, but cuts the bytes where one field goes
// (a byte array, or a list) and puts a count and parts of its own there.
template <class Placeholder>
class SplicingWriter {
public:
    // Keeps a reference to the placeholder, which must be the very field inside the answer that is
    // walked: a copy of it would never match.
    SplicingWriter(const Placeholder& placeholder, std::int32_t count, std::vector<MessagePart> parts)
        : placeholder_(placeholder), count_(count), spliced_(std::move(parts)) {}

    template <class Value>
    void operator()(const Value& value) {
        // The address tells the field apart from others of its type that may hold an equal value;
        // the type is tested first, as only pointers to the same type can be compared here.
        if constexpr (std::is_same_v<Value, Placeholder>)
            if (&value == &placeholder_) return splice();
        // Into records, where the placeholder may be.
        if constexpr (requires(Value& record, SplicingWriter& writer) { record.fields(writer); })
            const_cast<Value&>(value).fields(*this);
        else
            writer_(value);
    }
    template <class Element>
    void list(const std::vector<Element>& elements) {
        // Elements go straight to the ByteWriter, so a placeholder inside a list's element would
        // not be found.
        writer_.list(elements);
    }
    template <class Count, class Element>
    void repeat(const Count& count, const std::vector<Element>& elements) {
        writer_.repeat(count, elements);
    }

    std::vector<MessagePart> take() {
        // The bytes written after the splice are still in writer_ and become the last part.
        cut();
        return std::move(parts_);
    }

private:
    // The count ends the part of the bytes before it, then the given parts follow. They are moved
    // out, so one writer can splice only once. Empty parts are left out, and the count still tells
    // the reader that nothing follows.
    void splice() {
        writer_(WireInt(count_));
        cut();
        for (auto& part : spliced_)
            if (part.size() > 0) parts_.push_back(std::move(part));
    }
    void cut() {
        // The code counts on take() leaving the writer empty, so that the next part starts with
        // the next field.
        auto bytes = writer_.take();
        if (!bytes.empty()) parts_.push_back({std::make_shared<const Bytes>(std::move(bytes)), nullptr});
    }

    const Placeholder& placeholder_;
    std::int32_t count_;
    std::vector<MessagePart> spliced_;
    ByteWriter writer_;
    std::vector<MessagePart> parts_;
};

template <class Answer, class Placeholder>
std::vector<MessagePart> encodeSpliced(Answer& answer, const Placeholder& placeholder, std::int32_t count,
                                       std::vector<MessagePart> parts) {
    SplicingWriter<Placeholder> writer(placeholder, count, std::move(parts));
    // The message type leads the bytes, before the answer's own fields.
    writer(WireInt(answer.getMessageType()));
    answer.fields(writer);
    return writer.take();
}

// The store keeps revisions below kMaxRevision, so every trunk number fits.
WireShort shortNumber(int number) { return static_cast<std::int16_t>(number); }

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Commas stand between the names only: "ann" and "bob" give "ann,bob", and no names give an empty
// text.
std::string joined(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ",") + name;
    return list;
}

}  // namespace

SkinnyLogfileInfo skinnyLogfileInfo(const ArchiveSummary& summary) {
    SkinnyLogfileInfo wire;
    wire.shortWorkfileName = summary.shortWorkfileName;
    wire.defaultRevisionString = revisionString(summary.defaultRevision);
    wire.attributeBits = static_cast<std::int32_t>(summary.attributeBits);
    wire.defaultRevisionDigest = bytesOf(summary.defaultRevisionDigest);
    wire.obsoleteFlag = summary.obsoleteFlag;
    // Without a lock the four lock fields keep the defaults of the record.
    if (summary.lock) {
        wire.lockedByString = summary.lock->user;
        wire.lockedWorkfileName = summary.lock->lockedWorkfileName;
        wire.lockedRevisions.set({{summary.lock->user, revisionString(summary.lock->revision)}});
        wire.lockCount = 1;
    }
    return wire;
}

RevisionHeader revisionHeader(const Revision& revision) {
    RevisionHeader header;
    header.creatorIndex = shortNumber(revision.creatorIndex);
    header.checkInDate = static_cast<std::int32_t>(revision.checkInDate);
    RevisionNumberElement trunk;
    // Every revision is on the trunk, so one element is enough: number 7 becomes 1.7.
    trunk.majorNumber = 1;
    trunk.minorNumber = shortNumber(revision.number);
    header.revisionDescriptor.elements = {trunk};
    header.description = revision.description;
    return header;
}

LogfileInfo logfileHeaderInfo(const ArchiveInfo& info) {
    LogfileInfo wire;
    LogfileHeaderInfo& header = wire.header;
    // Bits 0 to 10: the 16-bit field holds them all.
    header.logfileHeader.attributeBits = static_cast<std::int16_t>(info.summary.attributeBits);
    header.logfileHeader.revisionCount = shortNumber(static_cast<int>(info.revisions().size()));
    for (const auto& label : info.labels) {
        LabelInfo& wireLabel = header.labels.emplace_back();
        // A label marks one revision, hence a single pair: a label on revision 3 is sent as 1.3.
        wireLabel.pairCount = 1;
        LabelNumberPair& pair = wireLabel.pairs.emplace_back();
        pair.majorNumber = 1;
        pair.minorNumber = shortNumber(label.revision);
        wireLabel.labelString = label.labelString;
    }
    // Each revision's creatorIndex is a position in this list, so the names must stay in the order
    // modifiers() gives them.
    header.modifierList = joined(info.modifiers());
    header.commentPrefix = info.commentPrefix;
    header.owner = info.owner;
    header.moduleDescription = info.moduleDescription;
    return wire;
}

LogfileInfo logfileInfo(const ArchiveInfo& info) {
    LogfileInfo wire = logfileHeaderInfo(info);
    wire.revisions.revisionHeaders.reserve(info.revisions().size());
    for (const auto& revision : info.revisions()) wire.revisions.revisionHeaders.push_back(revisionHeader(revision));
    return wire;
}

SharedBytes encodedRevisionHeaders(std::span<const Revision> newer, const SharedBytes& older) {
    ByteWriter writer;
    // Walked backwards to put the newest first: 1.4 and 1.5 before an older block of 1.3 to 1.1
    // give 1.5, 1.4, 1.3, 1.2, 1.1. No count is written here, which is what lets blocks be joined.
    for (auto revision = newer.rbegin(); revision != newer.rend(); ++revision) writer(revisionHeader(*revision));
    auto bytes = writer.take();
    if (older) bytes.insert(bytes.end(), older->begin(), older->end());
    return std::make_shared<const Bytes>(std::move(bytes));
}

template <class Answer>
std::vector<MessagePart> encodeWithHistory(Answer& answer, const ArchiveInfo& info) {
    // Newest first: the newest block's headers first.
    std::vector<MessagePart> headers;
    if (info.history)
        for (auto block = info.history->encodedHeaders().rbegin(); block != info.history->encodedHeaders().rend();
             ++block)
            headers.push_back({*block, nullptr});
    // No history, or one without encoded blocks: all headers are encoded now as one block.
    // revisions() gives the newest first while encodedRevisionHeaders takes the oldest first,
    // hence the reversal.
    if (headers.empty()) {
        std::vector<Revision> oldestFirst;
        for (const auto& revision : info.revisions()) oldestFirst.push_back(revision);
        std::reverse(oldestFirst.begin(), oldestFirst.end());
        headers.push_back({encodedRevisionHeaders(oldestFirst, nullptr), nullptr});
    }
    // At most kMaxRevision revisions: a count the wire takes.
    return encodeSpliced(answer, answer.logfileInfo.revisions, static_cast<std::int32_t>(info.revisions().size()),
                         std::move(headers));
}

// The template's body is in this source file alone, so each answer type that other files encode
// needs its line here, or the program does not link.
template std::vector<MessagePart> encodeWithHistory(ServerResponseGetLogfileInfo&, const ArchiveInfo&);
template std::vector<MessagePart> encodeWithHistory(ServerResponseCreateArchive&, const ArchiveInfo&);
template std::vector<MessagePart> encodeWithHistory(ServerResponseCheckIn&, const ArchiveInfo&);

std::vector<MessagePart> encodeGetRevision(ServerResponseGetRevision& answer, MessagePart content) {
    // Checked before the size is narrowed to 32 bits and before any byte is encoded.
    if (content.size() > static_cast<std::size_t>(WireLimits::maxByteArrayLength))
        throw std::length_error("Byte array too long for the wire");
    // Read before the content is moved into the parts below.
    auto length = static_cast<std::int32_t>(content.size());
    return encodeSpliced(answer, answer.content, length, std::vector{std::move(content)});
}

}  // namespace server
