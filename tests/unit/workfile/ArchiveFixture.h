// Archives as the server sends them and the keyword settings most
// installations use, for the tests of the workfile services. Times are taken
// in UTC, so that dates read the same on every machine.
#pragma once

#include "protocol/ByteReader.h"
#include "protocol/ByteWriter.h"
#include "provider/workfile/KeywordExpander.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline void useUtc() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

// The usual settings: '$' and ':', every keyword under its own name, CR LF
// lines, the copyright sign of code page 1252; `extra` lines ("key=value",
// one a line) override them. The file has CR LF line ends, as properties
// files must.
inline std::string usualKeywordsFile(const std::string& extra = "") {
    std::string lines =
        "MarkerCharacter=$\nTerminatorMarker=:\nCopyrightSymbol=169\nCopyrightMessage=Acme Corp.\n"
        "EOLSequence=\\r\\n\nNoLabelLabel=<none>\nMultipleLabels=<multiple>\n";
    for (const char* keyword : {"Author", "Comment", "Copyright", "Date", "Filename", "FilePath", "Header", "Revision",
                                "HeaderPath", "Log", "Logfile", "Owner", "Version", "Label", "Project", "VER",
                                "Endlog"})
        lines += std::string(keyword) + "=" + keyword + "\n";
    std::string file;
    for (char c : lines + extra) file += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return file;
}

inline KeywordProperties usualKeywords(const std::string& extra = "") {
    return KeywordProperties(PropertyFile("zarn.keywords.properties", usualKeywordsFile(extra)));
}

// "1.2.1.3" as its elements; an odd last number is a major alone ("1.2.1").
inline RevisionDescriptor descriptor(const std::string& revision) {
    RevisionDescriptor result;
    std::vector<int> numbers;
    for (std::size_t start = 0; start <= revision.size();) {
        std::size_t dot = revision.find('.', start);
        numbers.push_back(std::stoi(revision.substr(start, dot - start)));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i < numbers.size(); i += 2) {
        RevisionNumberElement element;
        element.majorNumber = static_cast<std::int16_t>(numbers[i]);
        element.minorNumber = static_cast<std::int16_t>(i + 1 < numbers.size() ? numbers[i + 1] : -1);
        result.elements.push_back(element);
    }
    return result;
}

struct RevisionSpec {
    RevisionSpec(std::string number, int creator = 0, std::int32_t checkIn = 0, std::string description = "")
        : number(std::move(number)), creator(creator), checkIn(checkIn), description(std::move(description)) {}

    std::string number;
    int creator;
    std::int32_t checkIn;
    std::string description;
    bool labelFallback = false;
};

struct ArchiveSpec {
    std::vector<RevisionSpec> revisions;  // newest first
    std::vector<std::pair<std::string, std::string>> labels;  // label text, revision
    std::int16_t attributeBits = 0x4;  // EXPANDKEYWORDS
    std::string modifiers = "dev1,dev2,dev3";
    std::string owner = "ann";
    std::string commentPrefix = "// ";
    std::string moduleDescription = "Main program.";
};

// The archive encoded as the server writes it and read back as the provider
// reads it, so that each revision header carries the archive's texts.
inline LogfileInfo receivedArchive(const ArchiveSpec& spec) {
    LogfileInfo info;
    info.header.logfileHeader.attributeBits = spec.attributeBits;
    info.header.logfileHeader.revisionCount = static_cast<std::int16_t>(spec.revisions.size());
    info.header.modifierList = spec.modifiers;
    info.header.owner = spec.owner;
    info.header.commentPrefix = spec.commentPrefix;
    info.header.moduleDescription = spec.moduleDescription;
    for (const auto& [name, revision] : spec.labels) {
        LabelInfo label;
        for (const RevisionNumberElement& element : descriptor(revision).elements)
            label.pairs.push_back({element.majorNumber, element.minorNumber});
        label.pairCount = static_cast<std::int16_t>(label.pairs.size());
        label.labelString = name;
        info.header.labels.push_back(label);
    }
    for (const RevisionSpec& revision : spec.revisions) {
        RevisionHeader header;
        header.creatorIndex = static_cast<std::int16_t>(revision.creator);
        header.checkInDate = revision.checkIn;
        header.labelFallbackFlag = revision.labelFallback ? 1 : 0;
        header.revisionDescriptor = descriptor(revision.number);
        header.depth = static_cast<std::int16_t>(header.revisionDescriptor.elements.size() - 1);
        header.description = revision.description;
        info.revisions.revisionHeaders.push_back(header);
    }
    ByteWriter writer;
    writer(info);
    Bytes wire = writer.take();
    MemoryByteSource source(wire);
    ByteReader reader(source);
    LogfileInfo received;
    reader(received);
    return received;
}

// 2003-03-03 16:05:09 UTC, a Monday.
constexpr std::int32_t march3rd2003 = 1046707509;
constexpr std::int32_t day = 86400;

// June 1st of a year, 09:00 UTC.
inline std::int32_t inYear(int year) {
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = 5;
    date.tm_mday = 1;
    date.tm_hour = 9;
    return static_cast<std::int32_t>(::timegm(&date));
}

// Four trunk revisions, 1.4 the newest, by dev1 to dev3.
inline ArchiveSpec trunkArchive() {
    ArchiveSpec spec;
    spec.revisions = {{"1.4", 0, march3rd2003, "Fourth."},
                      {"1.3", 1, march3rd2003 - 400 * day, "Third."},  // 2002
                      {"1.2", 2, march3rd2003 - 800 * day, "Second."},  // 2000
                      {"1.1", 0, march3rd2003 - 1200 * day, "First."}};  // 1999
    return spec;
}

struct Expansion {
    ArchiveSpec spec = trunkArchive();
    int revisionIndex = 0;
    std::string shortWorkfileName = "main.c";
    std::string requestedLabel;
    std::string projectName = "Proj";
    std::string appendedPath = "src";
    std::string workfileName = "c:\\work\\proj\\src\\main.c";

    std::optional<std::string> run(const KeywordExpander& expander, const std::string& content) const {
        LogfileInfo info = receivedArchive(spec);
        Bytes input = bytes(content);
        ExpansionInput in{input,         &info,          revisionIndex, shortWorkfileName, requestedLabel,
                          projectName,   appendedPath,   workfileName};
        auto expanded = expander.expandKeywords(in).content;
        if (!expanded) return std::nullopt;
        return text(*expanded);
    }
};
