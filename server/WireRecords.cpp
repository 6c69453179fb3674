#include "server/WireRecords.h"

namespace server {

namespace {

// The store keeps revisions below kMaxRevision, so every trunk number fits.
WireShort shortNumber(int number) { return static_cast<std::int16_t>(number); }

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string joined(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ",") + name;
    return list;
}

}  // namespace

std::string revisionString(int revision) { return "1." + std::to_string(revision); }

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
    for (const auto& revision : info.revisions) wire.revisions.revisionHeaders.push_back(revisionHeader(revision));
    return wire;
}

}  // namespace server
