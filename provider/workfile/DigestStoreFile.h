// The bytes of the digest store file: a version (1), an entry count and the
// entries, integers little-endian, each name with the string-length prefix
// of the MFC archive format. No other framing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DigestStoreEntry {
    std::string workfileName;  // ANSI code page, letter case as given
    std::int32_t modificationTime = 0;  // seconds since 1970
    std::int32_t size = 0;
    bool expandsKeywords = false;  // the digest is of the keyword-contracted content
    std::vector<std::uint8_t> digest;  // as stored, whatever its length

    bool operator==(const DigestStoreEntry&) const = default;
};

struct DecodedDigestStore {
    enum Outcome {
        Loaded,
        OtherVersion,  // not a store this format knows: no entries
        Damaged,       // truncated, or a length beyond the file: no entries
    };
    Outcome outcome = Damaged;
    std::vector<DigestStoreEntry> entries;
};

constexpr std::int32_t digestStoreVersion = 1;

// Names may also come as UTF-16LE text after the Unicode tag (0xFF, then
// 0xFFFE as a 16-bit value); they are converted to the ANSI code page.
// Bytes after the last entry are not looked at.
DecodedDigestStore decodeDigestStore(std::string_view bytes);

// Never writes the Unicode tag.
std::string encodeDigestStore(const std::vector<DigestStoreEntry>& entries);

// The revisions this client last wrote into workfiles, in a file of their
// own beside the digest store (whose layout stays as it is): a version (1),
// an entry count, and per entry the workfile name and the revision as texts
// of the same layout, then the digest's length and bytes.
struct WorkfileOriginEntry {
    std::string workfileName;
    std::string revision;
    std::vector<std::uint8_t> digest;  // of the content written, keywords contracted

    bool operator==(const WorkfileOriginEntry&) const = default;
};

constexpr std::int32_t workfileOriginsVersion = 1;

// Entries of a file of another version, or of a damaged one: none.
std::vector<WorkfileOriginEntry> decodeWorkfileOrigins(std::string_view bytes);
std::string encodeWorkfileOrigins(const std::vector<WorkfileOriginEntry>& entries);
