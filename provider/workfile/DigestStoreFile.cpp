/*
 * Turns the entries of two small files, the digest store and the workfile origins, into bytes and
 * back. Decoding runs a StoreReader over the input from front to back; a read past the end throws
 * Truncated, which both decoders catch, so damage yields neither an exception nor a half-read
 * list. Encoding appends the same fields in the same order, so a change to a field's order or
 * width has to be made in both directions.
 */
#include "provider/workfile/DigestStoreFile.h"

#include "platform/text.h"

namespace {

struct Truncated {};

// Keeps a position that moves forward by what was read and stays within the input. The views it
// hands out refer to the caller's bytes, which have to outlive them.
class StoreReader {
public:
    explicit StoreReader(std::string_view bytes) : bytes(bytes) {}

    std::string_view take(std::uint64_t count) {
        // Comparing with what is left, not adding count to position, keeps a huge 64-bit length
        // from wrapping round.
        if (count > bytes.size() - position) throw Truncated{};
        std::string_view taken = bytes.substr(position, static_cast<std::size_t>(count));
        position += static_cast<std::size_t>(count);
        return taken;
    }
    std::uint64_t unsignedValue(int size) {
        std::string_view raw = take(static_cast<std::uint64_t>(size));
        std::uint64_t value = 0;
        // The bytes are taken from the last, highest one down: 34 12 gives 0x12, then 0x1234. The
        // unsigned cast keeps a byte of 0x80 or above from spreading its sign over the value.
        for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(raw[i]);
        return value;
    }
    std::int32_t int32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(unsignedValue(4))); }

    // The length prefix: one byte below 0xFF, else a 16-bit value below
    // 0xFFFF, else a 32-bit value below 0xFFFFFFFF, else a 64-bit value. A
    // 16-bit 0xFFFE first is the Unicode tag, and the length follows it.
    std::string text() {
        bool unicode = false;
        std::uint64_t length = unsignedValue(1);
        if (length == 0xFF) {
            length = unsignedValue(2);
            if (length == 0xFFFE) {
                unicode = true;
                length = unsignedValue(1);
                if (length == 0xFF) length = unsignedValue(2);
            }
            if (length == 0xFFFF) {
                length = unsignedValue(4);
                if (length == 0xFFFFFFFF) length = unsignedValue(8);
            }
        }
        if (!unicode) return std::string(take(length));
        // The length counts 16-bit units here, so the remaining bytes are halved; doubling the
        // length first could overflow.
        if (length > (bytes.size() - position) / 2) throw Truncated{};
        return platform::text::ansiFromUtf16le(take(length * 2));
    }

private:
    std::string_view bytes;
    std::size_t position = 0;
};

void putUnsigned(std::string& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * i));
}

// Picks the shortest prefix that text() reads back: 254 bytes give FE, 255 give FF FF 00. A length
// of 0xFFFE already takes the 32-bit form, since as a 16-bit value it would be read as the Unicode
// tag.
void putText(std::string& out, const std::string& text) {
    std::uint64_t length = text.size();
    if (length < 0xFF) {
        putUnsigned(out, length, 1);
    } else if (length < 0xFFFE) {
        putUnsigned(out, 0xFF, 1);
        putUnsigned(out, length, 2);
    } else if (length < 0xFFFFFFFF) {
        putUnsigned(out, 0xFF, 1);
        putUnsigned(out, 0xFFFF, 2);
        putUnsigned(out, length, 4);
    } else {
        putUnsigned(out, 0xFF, 1);
        putUnsigned(out, 0xFFFF, 2);
        putUnsigned(out, 0xFFFFFFFF, 4);
        putUnsigned(out, length, 8);
    }
    out += text;
}

}  // namespace

DecodedDigestStore decodeDigestStore(std::string_view bytes) {
    DecodedDigestStore store;
    try {
        StoreReader reader(bytes);
        // Fewer than four bytes, an empty input included, throw here and so count as damaged, not
        // as another version.
        if (reader.int32() != digestStoreVersion) {
            store.outcome = DecodedDigestStore::OtherVersion;
            return store;
        }
        // A count below 1 reads no entries, as the archive's own loop does.
        for (std::int32_t count = reader.int32(); count > 0; --count) {
            DigestStoreEntry entry;
            entry.workfileName = reader.text();
            entry.modificationTime = reader.int32();
            entry.size = reader.int32();
            entry.expandsKeywords = reader.unsignedValue(1) != 0;
            std::int32_t length = reader.int32();
            if (length < 0) throw Truncated{};
            std::string_view digest = reader.take(static_cast<std::uint64_t>(length));
            entry.digest.assign(digest.begin(), digest.end());
            store.entries.push_back(std::move(entry));
        }
        store.outcome = DecodedDigestStore::Loaded;
    } catch (const Truncated&) {
        // Entries read before the damage are dropped too, so a caller never sees part of a list.
        store.entries.clear();
        store.outcome = DecodedDigestStore::Damaged;
    }
    return store;
}

std::string encodeDigestStore(const std::vector<DigestStoreEntry>& entries) {
    std::string out;
    putUnsigned(out, static_cast<std::uint32_t>(digestStoreVersion), 4);
    putUnsigned(out, static_cast<std::uint32_t>(entries.size()), 4);
    for (const DigestStoreEntry& entry : entries) {
        putText(out, entry.workfileName);
        // A negative number goes out as its two's complement and int32() restores it: -1 becomes
        // FF FF FF FF.
        putUnsigned(out, static_cast<std::uint32_t>(entry.modificationTime), 4);
        putUnsigned(out, static_cast<std::uint32_t>(entry.size), 4);
        putUnsigned(out, entry.expandsKeywords ? 1 : 0, 1);
        putUnsigned(out, static_cast<std::uint32_t>(entry.digest.size()), 4);
        out.append(entry.digest.begin(), entry.digest.end());
    }
    return out;
}

std::vector<WorkfileOriginEntry> decodeWorkfileOrigins(std::string_view bytes) {
    std::vector<WorkfileOriginEntry> entries;
    try {
        StoreReader reader(bytes);
        // Another version and damage both give an empty list, which a caller can't tell from a
        // file without entries.
        if (reader.int32() != workfileOriginsVersion) return {};
        for (std::int32_t count = reader.int32(); count > 0; --count) {
            WorkfileOriginEntry entry;
            entry.workfileName = reader.text();
            entry.revision = reader.text();
            std::int32_t length = reader.int32();
            if (length < 0) throw Truncated{};
            std::string_view digest = reader.take(static_cast<std::uint64_t>(length));
            entry.digest.assign(digest.begin(), digest.end());
            entries.push_back(std::move(entry));
        }
    } catch (const Truncated&) {
        return {};
    }
    return entries;
}

std::string encodeWorkfileOrigins(const std::vector<WorkfileOriginEntry>& entries) {
    std::string out;
    putUnsigned(out, static_cast<std::uint32_t>(workfileOriginsVersion), 4);
    putUnsigned(out, static_cast<std::uint32_t>(entries.size()), 4);
    for (const WorkfileOriginEntry& entry : entries) {
        putText(out, entry.workfileName);
        putText(out, entry.revision);
        putUnsigned(out, static_cast<std::uint32_t>(entry.digest.size()), 4);
        out.append(entry.digest.begin(), entry.digest.end());
    }
    return out;
}
