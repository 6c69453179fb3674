// The writing side of every fields() definition: encodes a whole message into
// one buffer, so that it reaches the transport in one send. The same walk
// over the fields with a counting output measures a message, so that its
// buffer can be allocated once at its final size.
#pragma once

#include "protocol/WireValues.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Where the encoded bytes go: into a buffer, or only counted.
struct ByteBuffer {
    std::vector<std::uint8_t> bytes;
    void append(const std::uint8_t* data, std::size_t length) { bytes.insert(bytes.end(), data, data + length); }
    std::size_t size() const { return bytes.size(); }
};
struct ByteCount {
    std::size_t counted = 0;
    void append(const std::uint8_t*, std::size_t length) { counted += length; }
    std::size_t size() const { return counted; }
};

template <class Output>
class BasicByteWriter {
public:
    BasicByteWriter() = default;
    explicit BasicByteWriter(std::size_t capacity)
        requires std::same_as<Output, ByteBuffer>
    {
        output.bytes.reserve(capacity);
    }

    void operator()(const WireInt& value) { int32(value.get()); }
    void operator()(const WireShort& value) { int16(value.get()); }
    void operator()(const WireBool& value) { byte(value.get() ? 1 : 0); }
    void operator()(const WireByte& value) { byte(value.get()); }
    void operator()(const WireDate& value) { int32(value.get()); }
    void operator()(const WireString& value);
    void operator()(const WireInlineString& value) { text(value.get()); }
    void operator()(const WireByteArray& value);
    void operator()(const WireDigest& value);
    void operator()(const WireStringList& value);
    void operator()(const WireStringMap& value);
    void operator()(const WireStringMapList& value);

    // A record or message: its fields in order. fields() serves reading as
    // well, so it is not const; writing only reads the fields.
    template <class Record>
        requires requires(Record& record, BasicByteWriter& writer) { record.fields(writer); }
    void operator()(const Record& record) {
        const_cast<Record&>(record).fields(*this);
    }

    // A WireInt count, then the elements.
    template <class Element>
    void list(const std::vector<Element>& elements) {
        int32(checkedCount(elements.size()));
        for (const Element& value : elements) element(value);
    }

    // Elements whose count is a field of its own, written earlier.
    template <class Count, class Element>
    void repeat(const Count& count, const std::vector<Element>& elements) {
        if (count.get() < 0 || static_cast<std::size_t>(count.get()) != elements.size())
            throw std::logic_error("A count field differs from the number of its elements");
        for (const Element& value : elements) element(value);
    }

    std::vector<std::uint8_t> take()
        requires std::same_as<Output, ByteBuffer>
    {
        return std::move(output.bytes);
    }
    std::size_t size() const { return output.size(); }

private:
    void element(const std::string& value) { text(value); }
    void element(const std::map<std::string, std::string>& value) { table(value); }
    template <class Element>
    void element(const Element& value) {
        (*this)(value);
    }
    void byte(std::uint8_t value) { output.append(&value, 1); }
    void int32(std::int32_t value) {
        auto bits = static_cast<std::uint32_t>(value);
        const std::uint8_t little[] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                       static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
        output.append(little, sizeof little);
    }
    void int16(std::int16_t value) {
        auto bits = static_cast<std::uint16_t>(value);
        const std::uint8_t little[] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)};
        output.append(little, sizeof little);
    }
    void text(std::string_view value);
    void table(const std::map<std::string, std::string>& entries);
    static std::int32_t checkedCount(std::size_t count);

    Output output;
};

// The reader refuses lengths and counts over its bounds, so the writer never
// sends them: throws std::length_error naming the bound.
std::int32_t checkedWireLength(std::size_t length, std::int32_t limit, const char* what);

template <class Output>
void BasicByteWriter<Output>::text(std::string_view value) {
    int32(checkedWireLength(value.size(), WireLimits::maxTextLength, "Text too long for the wire"));
    output.append(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
}

template <class Output>
std::int32_t BasicByteWriter<Output>::checkedCount(std::size_t count) {
    return checkedWireLength(count, WireLimits::maxElementCount, "Too many elements for the wire");
}

template <class Output>
void BasicByteWriter<Output>::operator()(const WireString& value) {
    text(value.get());
}

template <class Output>
void BasicByteWriter<Output>::operator()(const WireByteArray& value) {
    const auto& block = value.get();
    int32(checkedWireLength(block.size(), WireLimits::maxByteArrayLength, "Byte array too long for the wire"));
    output.append(block.data(), block.size());
}

template <class Output>
void BasicByteWriter<Output>::operator()(const WireDigest& value) {
    const Digest& digest = value.get();
    int32(static_cast<std::int32_t>(digest.size()));
    output.append(digest.begin(), digest.size());
}

template <class Output>
void BasicByteWriter<Output>::operator()(const WireStringList& value) {
    list(value.get());
}

template <class Output>
void BasicByteWriter<Output>::table(const std::map<std::string, std::string>& entries) {
    int32(checkedCount(entries.size()));
    for (const auto& [key, mapped] : entries) {
        text(key);
        text(mapped);
    }
}

template <class Output>
void BasicByteWriter<Output>::operator()(const WireStringMap& value) {
    table(value.get());
}

template <class Output>
void BasicByteWriter<Output>::operator()(const WireStringMapList& value) {
    list(value.get());
}

using ByteWriter = BasicByteWriter<ByteBuffer>;
using ByteMeasure = BasicByteWriter<ByteCount>;
