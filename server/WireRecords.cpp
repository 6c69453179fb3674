#include "server/WireRecords.h"

#include "protocol/ByteWriter.h"

#include <stdexcept>
#include <type_traits>

namespace server {

namespace {

// Writes fields as ByteWriter does, but cuts the bytes where one byte array
// goes and puts a content of its own there.
class SplicingWriter {
public:
    SplicingWriter(const WireByteArray& placeholder, MessagePart content)
        : placeholder_(placeholder), content_(std::move(content)) {}

    template <class Value>
    void operator()(const Value& value) {
        if constexpr (std::is_same_v<Value, WireByteArray>)
            if (&value == &placeholder_) return splice();
        writer_(value);
    }

    std::vector<MessagePart> take() {
        cut();
        return std::move(parts_);
    }

private:
    void splice() {
        if (content_.size() > static_cast<std::size_t>(WireLimits::maxByteArrayLength))
            throw std::length_error("Byte array too long for the wire");
        writer_(WireInt(static_cast<std::int32_t>(content_.size())));
        cut();
        if (content_.size() > 0) parts_.push_back(content_);
    }
    void cut() {
        auto bytes = writer_.take();
        if (!bytes.empty()) parts_.push_back({std::make_shared<const Bytes>(std::move(bytes)), nullptr});
    }

    const WireByteArray& placeholder_;
    MessagePart content_;
    ByteWriter writer_;
    std::vector<MessagePart> parts_;
};

// The store keeps revisions below kMaxRevision, so every trunk number fits.
WireShort shortNumber(int number) { return static_cast<std::int16_t>(number); }

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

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
    trunk.majorNumber = 1;
    trunk.minorNumber = shortNumber(revision.number);
    header.revisionDescriptor.elements = {trunk};
    header.description = revision.description;
    return header;
}

LogfileInfo logfileInfo(const ArchiveInfo& info) {
    LogfileInfo wire;
    LogfileHeaderInfo& header = wire.header;
    // Bits 0 to 10: the 16-bit field holds them all.
    header.logfileHeader.attributeBits = static_cast<std::int16_t>(info.summary.attributeBits);
    header.logfileHeader.revisionCount = shortNumber(static_cast<int>(info.revisions.size()));
    for (const auto& label : info.labels) {
        LabelInfo& wireLabel = header.labels.emplace_back();
        wireLabel.pairCount = 1;
        LabelNumberPair& pair = wireLabel.pairs.emplace_back();
        pair.majorNumber = 1;
        pair.minorNumber = shortNumber(label.revision);
        wireLabel.labelString = label.labelString;
    }
    header.modifierList = joined(info.modifiers);
    header.commentPrefix = info.commentPrefix;
    header.owner = info.owner;
    header.moduleDescription = info.moduleDescription;
    wire.revisions.revisionHeaders.reserve(info.revisions.size());
    for (const auto& revision : info.revisions) wire.revisions.revisionHeaders.push_back(revisionHeader(revision));
    return wire;
}

std::vector<MessagePart> encodeGetRevision(ServerResponseGetRevision& answer, MessagePart content) {
    SplicingWriter writer(answer.content, std::move(content));
    writer(WireInt(answer.getMessageType()));
    answer.fields(writer);
    return writer.take();
}

}  // namespace server
