// The attribute word of an archive and the meaning of its bits on the client.
#pragma once

#include <cstdint>

class ArchiveAttributes {
public:
    // Bit positions; the names are the attributes' own, in bit order.
    enum Bit : unsigned {
        CHECKLOCK,
        DELETEWORK,
        EXPANDKEYWORDS,
        PROTECTARCHIVE,
        PROTECTWORKFILE,
        BINARYFILE,
        JOURNALFILE,
        COMPRESSION,
        AUTOMERGE,
        COMPUTEDELTA,  // stored inverted
        LATESTREVONLY,
    };
    static constexpr const char* names[] = {"CHECKLOCK",   "DELETEWORK",   "EXPANDKEYWORDS", "PROTECTARCHIVE",
                                            "PROTECTWORKFILE", "BINARYFILE", "JOURNALFILE",   "COMPRESSION",
                                            "AUTOMERGE",   "COMPUTEDELTA", "LATESTREVONLY"};

    explicit ArchiveAttributes(std::uint32_t word = 0) : word(word) {}
    // The archive header carries the word as a 16-bit value, widened with its sign.
    static ArchiveAttributes fromHeader(std::int16_t headerBits) {
        return ArchiveAttributes(static_cast<std::uint32_t>(static_cast<std::int32_t>(headerBits)));
    }

    std::uint32_t getWord() const { return word; }

    bool isCheckLock() const { return has(CHECKLOCK); }
    bool isDeleteWork() const { return has(DELETEWORK); }
    bool isExpandKeywords() const { return has(EXPANDKEYWORDS); }
    bool isProtectArchive() const { return has(PROTECTARCHIVE); }
    bool isProtectWorkfile() const { return has(PROTECTWORKFILE); }
    bool isBinaryfile() const { return has(BINARYFILE); }
    bool isJournalfile() const { return has(JOURNALFILE); }
    bool isCompression() const { return has(COMPRESSION); }
    bool isComputeDelta() const { return !has(COMPUTEDELTA); }

private:
    bool has(Bit bit) const { return (word >> bit) & 1u; }

    std::uint32_t word;
};
