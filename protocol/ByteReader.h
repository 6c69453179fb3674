// The reading side of every fields() definition: decodes values from a
// ByteSource through a buffer of its own, so that a message costs a few
// receive calls instead of one per field. One reader serves one stream for
// its whole life: bytes it has read ahead belong to the next message.
#pragma once

#include "protocol/ByteStream.h"
#include "protocol/WireValues.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Where the label texts of the full archive information go as they are read.
class LabelSink {
public:
    virtual void addLabel(const std::string& labelString) = 0;

protected:
    ~LabelSink() = default;
};

struct LabelInfo;

// Takes one byte-array field in pieces as they arrive, instead of the field
// holding it: a workfile goes to its file without passing through memory whole.
class ByteArraySink {
public:
    // The field's length, within its bound. False has the field read into
    // itself as usual; true hands every byte to append() and leaves it empty.
    virtual bool begin(std::size_t length) = 0;
    virtual void append(const std::uint8_t* data, std::size_t length) = 0;

protected:
    ~ByteArraySink() = default;
};

// One field of a message about to be read, and the sink that takes it.
struct StreamedField {
    const WireByteArray* field = nullptr;
    ByteArraySink* sink = nullptr;
};

class ByteReader {
public:
    static constexpr std::size_t bufferSize = 64 * 1024;
    // What a list may take before its elements arrive: a directory of some
    // ten thousand summaries in one allocation.
    static constexpr std::size_t reserveBudget = 4 * 1024 * 1024;

    static constexpr bool decodes = true;

    explicit ByteReader(ByteSource& source, LabelSink* labelSink = nullptr);
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    void operator()(WireInt& value) { value.set(int32()); }
    void operator()(WireShort& value) { value.set(int16()); }
    void operator()(WireBool& value) { value.set(byte() != 0); }
    void operator()(WireByte& value) { value.set(byte()); }
    void operator()(WireDate& value) { value.set(int32()); }
    // Most texts of a summary are empty: those cost no copy.
    void operator()(WireString& value) {
        text([&](auto&& received) {
            if (!received.empty() || !value.get().empty()) value.get() = std::forward<decltype(received)>(received);
        });
    }
    void operator()(WireInlineString& value) {
        text([&](std::string_view received) { value.set(received); });
    }
    // One allocation of the announced size, made once the length is within
    // its bound, never grown; or the pieces go to the chosen field's sink.
    void operator()(WireByteArray& value) {
        std::size_t length = checkedLength(int32(), WireLimits::maxByteArrayLength, "byte array length");
        if (&value == streamed.field) {
            ByteArraySink& sink = *std::exchange(streamed, {}).sink;
            if (sink.begin(length)) return pour(sink, length);
        }
        if (end - position < length) return value.set(bytesInPieces(length));
        const std::uint8_t* at = buffer.get() + position;
        position += length;
        value.set(std::vector<std::uint8_t>(at, at + length));
    }
    // Read in place; a length above 20 fails the stream like any other
    // length above its bound.
    void operator()(WireDigest& value) {
        std::size_t length = checkedLength(int32(), Digest::capacity, "digest length");
        if (end - position < length) fill(length);
        value.get() = Digest(std::span<const std::uint8_t>(buffer.get() + position, length));
        position += length;
    }
    void operator()(WireStringList& value);
    // Most summaries lock nothing: an empty table needs no map built and moved.
    void operator()(WireStringMap& value) {
        std::size_t count = checkedCount(int32());
        if (count > 0 || !value.get().empty()) value.set(table(count));
    }
    void operator()(WireStringMapList& value);
    // Tells the label sink of each label right after reading it.
    void operator()(LabelInfo& label);

    template <class Record>
        requires requires(Record& record, ByteReader& reader) { record.fields(reader); }
    void operator()(Record& record) {
        record.fields(*this);
    }

    // The field, when this reader reaches it in the message it reads next,
    // goes to the sink; a message factory chooses it and clears the choice
    // once that message is read (or failed).
    void stream(StreamedField field) { streamed = field; }

    // A WireInt count, then the elements.
    template <class Element>
    void list(std::vector<Element>& elements) {
        readElements(int32(), elements);
    }

    // Elements whose count is a field of its own, read earlier.
    template <class Count, class Element>
    void repeat(const Count& count, std::vector<Element>& elements) {
        readElements(count.get(), elements);
    }

private:
    template <class Element>
    void readElements(std::int32_t count, std::vector<Element>& elements) {
        std::size_t remaining = checkedCount(count);
        elements.clear();
        // Room for what the count announces only up to a budget; beyond it,
        // room grows with what arrives.
        elements.reserve(std::min(remaining, std::max<std::size_t>(1, reserveBudget / sizeof(Element))));
        while (remaining-- > 0) element(elements.emplace_back());
    }
    void element(std::string& value) { value = text(); }
    void element(std::map<std::string, std::string>& value) { value = table(checkedCount(int32())); }
    template <class Element>
    void element(Element& value) {
        (*this)(value);
    }

    std::int32_t int32() {
        if (end - position < 4) fill(4);
        const std::uint8_t* at = buffer.get() + position;
        position += 4;
        return static_cast<std::int32_t>(std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                                         std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24);
    }
    std::int16_t int16() {
        if (end - position < 2) fill(2);
        const std::uint8_t* at = buffer.get() + position;
        position += 2;
        return static_cast<std::int16_t>(std::uint16_t(at[0]) | std::uint16_t(at[1]) << 8);
    }
    std::uint8_t byte() {
        if (end == position) fill(1);
        return buffer[position++];
    }
    // Hands the text to `take`: as a view into the buffer when it is there
    // whole, else as the std::string put together from its pieces. A zero
    // byte ends the text; the bytes after it are consumed all the same.
    template <class Take>
    std::invoke_result_t<Take, std::string_view> text(Take take) {
        std::size_t length = checkedLength(int32(), WireLimits::maxTextLength, "text length");
        if (end - position < length) return take(textInPieces(length));
        const char* at = reinterpret_cast<const char*>(buffer.get() + position);
        position += length;
        const void* zero = length > 0 ? std::memchr(at, 0, length) : nullptr;
        return take(std::string_view(at, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - at) : length));
    }
    std::string text() {
        return text([](auto&& received) { return std::string(std::forward<decltype(received)>(received)); });
    }
    std::string textInPieces(std::size_t length);
    std::vector<std::uint8_t> bytesInPieces(std::size_t length);
    void pour(ByteArraySink& sink, std::size_t length);
    std::map<std::string, std::string> table(std::size_t count);
    template <class Block>
    void block(Block& out, std::size_t length);
    void fill(std::size_t needed);
    static std::size_t checkedLength(std::int32_t length, std::int32_t limit, const char* what) {
        if (length < 0 || length > limit) refuse(length, what);
        return static_cast<std::size_t>(length);
    }
    static std::size_t checkedCount(std::int32_t count) {
        return checkedLength(count, WireLimits::maxElementCount, "count");
    }
    [[noreturn]] static void refuse(std::int32_t length, const char* what);

    ByteSource& source;
    LabelSink* labelSink;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t position = 0;  // next byte to read
    std::size_t end = 0;       // end of the bytes received
    StreamedField streamed;
};
