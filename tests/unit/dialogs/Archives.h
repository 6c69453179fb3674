// Archive records and label tables as the dialogs are given them.
#pragma once

#include "provider/cache/ArchiveRecord.h"
#include "provider/cache/LabelTable.h"

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

// A revision header for a revision string such as "1.3" or "1.2.1.1".
inline RevisionHeader revisionHeader(const std::string& revision, const std::string& description) {
    RevisionHeader header;
    for (std::size_t start = 0; start < revision.size();) {
        std::size_t dot = revision.find('.', start);
        std::size_t next = revision.find('.', dot + 1);
        RevisionNumberElement element;
        element.majorNumber = static_cast<std::int16_t>(std::atoi(revision.substr(start, dot - start).c_str()));
        // For the last pair next is npos, which makes the count huge; substr then stops at the end
        // of the string.
        element.minorNumber = static_cast<std::int16_t>(std::atoi(revision.substr(dot + 1, next - dot - 1).c_str()));
        header.revisionDescriptor.elements.push_back(element);
        start = next == std::string::npos ? revision.size() : next + 1;
    }
    header.description = description;
    return header;
}

// Revisions newest first, each with its description.
inline LogfileInfo logfileInfo(std::initializer_list<std::pair<const char*, const char*>> revisions) {
    // The headers keep the order of the arguments; nothing sorts them here.
    LogfileInfo info;
    for (const auto& [revision, description] : revisions)
        info.revisions.revisionHeaders.push_back(revisionHeader(revision, description));
    return info;
}

// The record is built from a summary only; a test that needs revisions adds them with
// withLogfileInfo.
inline ArchiveRecord archiveRecord(const std::string& shortName, const std::string& tipRevision,
                                   std::int32_t attributeBits = 0) {
    SkinnyLogfileInfo summary;
    summary.shortWorkfileName = shortName;
    summary.defaultRevisionString = tipRevision;
    summary.attributeBits = attributeBits;
    return ArchiveRecord(summary);
}

inline ArchiveRecordPtr archiveRecordPtr(const std::string& shortName, const std::string& tipRevision) {
    return std::make_shared<const ArchiveRecord>(archiveRecord(shortName, tipRevision));
}

// Repeated calls add to the same table.
inline void addLabels(LabelTable& table, std::initializer_list<const char*> labels) {
    for (const char* label : labels) table.addLabel(label);
}
