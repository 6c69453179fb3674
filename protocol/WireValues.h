// The value types every field of every message and record is made of. Each
// holds one value; ByteWriter and ByteReader give it its wire encoding (all
// integers little-endian, texts and byte blocks with a WireInt length, lists
// and tables with a WireInt count).
#pragma once

#include <concepts>
#include <cstdint>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <class T, class Tag>
class WireValue {
public:
    using ValueType = T;

    WireValue() = default;
    WireValue(T value) : value(std::move(value)) {}
    template <class U>
        requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, WireValue>) &&
                 (!std::same_as<std::remove_cvref_t<U>, T>)
    WireValue(U&& init) : value(std::forward<U>(init)) {}

    const T& get() const { return value; }
    T& get() { return value; }
    void set(const T& newValue) { value = newValue; }
    void set(T&& newValue) { value = std::move(newValue); }

    bool operator==(const WireValue&) const = default;

private:
    T value{};
};

// The SHA-1 digest an archive summary carries, held in place: on the wire a
// WireInt length and the bytes, like a byte array, but of at most 20 bytes. A
// digest of fewer bytes is kept as received and compares equal to no SHA-1
// digest.
class Digest {
public:
    static constexpr std::size_t capacity = 20;

    Digest() = default;
    // Throws std::length_error for more than 20 bytes.
    Digest(std::span<const std::uint8_t> bytes) : length(checkedLength(bytes.size())) {
        // A whole SHA-1 digest, the usual case, as one block of fixed size.
        if (length == capacity) std::memcpy(value.data(), bytes.data(), capacity);
        else std::copy(bytes.begin(), bytes.end(), value.begin());
    }
    Digest(const std::vector<std::uint8_t>& bytes) : Digest(std::span<const std::uint8_t>(bytes)) {}

    std::span<const std::uint8_t> bytes() const { return {value.data(), length}; }
    operator std::span<const std::uint8_t>() const { return bytes(); }
    std::size_t size() const { return length; }
    const std::uint8_t* begin() const { return value.data(); }
    const std::uint8_t* end() const { return value.data() + length; }

    friend bool operator==(const Digest& a, const Digest& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static std::uint8_t checkedLength(std::size_t size) {
        if (size > capacity) throw std::length_error("Digest too long for the wire");
        return static_cast<std::uint8_t>(size);
    }

    std::array<std::uint8_t, capacity> value{};
    std::uint8_t length = 0;
};

// A WireString of a summary held in place: a text of up to 28 bytes (a short
// workfile name, a revision) needs no allocation, so that a listing of
// thousands of summaries makes none for them; a longer one goes to the heap.
// It is the same size as a std::string.
class WireInlineString {
public:
    static constexpr std::size_t capacity = 28;

    WireInlineString() = default;
    template <class Text>
        requires std::convertible_to<const Text&, std::string_view> &&
                 (!std::same_as<std::remove_cvref_t<Text>, WireInlineString>)
    WireInlineString(const Text& text) {
        set(text);
    }
    WireInlineString(const WireInlineString& other) { set(other.get()); }
    WireInlineString(WireInlineString&& other) noexcept : bytes(other.bytes), length(std::exchange(other.length, 0)) {}
    WireInlineString& operator=(const WireInlineString& other) {
        set(other.get());
        return *this;
    }
    WireInlineString& operator=(WireInlineString&& other) noexcept {
        if (this != &other) {
            release();
            bytes = other.bytes;
            length = std::exchange(other.length, 0);
        }
        return *this;
    }
    ~WireInlineString() { release(); }

    std::string_view get() const { return {length <= capacity ? bytes.data() : heap(), length}; }
    // The text may be this one's own, or a part of it.
    void set(std::string_view text) {
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("Text too long");
        char* old = length > capacity ? heap() : nullptr;
        if (text.size() <= capacity) {
            std::memmove(bytes.data(), text.data(), text.size());
        } else {
            char* block = new char[text.size()];
            std::memcpy(block, text.data(), text.size());
            std::memcpy(bytes.data(), &block, sizeof block);
        }
        length = static_cast<std::uint32_t>(text.size());
        delete[] old;
    }

    friend bool operator==(const WireInlineString& a, const WireInlineString& b) { return a.get() == b.get(); }

private:
    // Above capacity, the first bytes hold the pointer to the text.
    char* heap() const {
        char* block;
        std::memcpy(&block, bytes.data(), sizeof block);
        return block;
    }
    void release() {
        if (length > capacity) delete[] heap();
    }

    std::array<char, capacity> bytes{};
    std::uint32_t length = 0;
};

struct WireIntTag;
struct WireShortTag;
struct WireBoolTag;
struct WireByteTag;
struct WireDateTag;
struct WireStringTag;
struct WireByteArrayTag;
struct WireDigestTag;
struct WireStringListTag;
struct WireStringMapTag;
struct WireStringMapListTag;

using WireInt = WireValue<std::int32_t, WireIntTag>;
using WireShort = WireValue<std::int16_t, WireShortTag>;
// One byte, 1 for true; any non-zero byte reads as true.
using WireBool = WireValue<bool, WireBoolTag>;
// One raw byte, kept as received (true when not 0 where it serves as a flag).
using WireByte = WireValue<std::uint8_t, WireByteTag>;
// Whole seconds since 1970-01-01 00:00:00 UTC, encoded as a WireInt.
using WireDate = WireValue<std::int32_t, WireDateTag>;
// Bytes of the ANSI code page, unconverted; a received zero byte ends the text.
using WireString = WireValue<std::string, WireStringTag>;
using WireByteArray = WireValue<std::vector<std::uint8_t>, WireByteArrayTag>;
using WireDigest = WireValue<Digest, WireDigestTag>;
using WireStringList = WireValue<std::vector<std::string>, WireStringListTag>;
// Keys compare case-sensitively; a later received pair replaces an earlier
// one with the same key.
using WireStringMap = WireValue<std::map<std::string, std::string>, WireStringMapTag>;
using WireStringMapList = WireValue<std::vector<std::map<std::string, std::string>>, WireStringMapListTag>;

// A field that is nearly always empty, held behind one pointer: absent, it
// costs 8 bytes and no allocation instead of a whole string or table in every
// summary of a listing. On the wire it is the field it holds, and it reads
// and writes through that field's own encoding.
template <class Wire>
class Sparse {
public:
    using ValueType = typename Wire::ValueType;

    Sparse() = default;
    template <class U>
        requires std::constructible_from<ValueType, U&&> && (!std::same_as<std::remove_cvref_t<U>, Sparse>)
    Sparse(U&& init) {
        set(ValueType(std::forward<U>(init)));
    }
    Sparse(const Sparse& other) : value(other.value ? std::make_unique<Wire>(*other.value) : nullptr) {}
    Sparse(Sparse&&) noexcept = default;
    Sparse& operator=(const Sparse& other) { return *this = Sparse(other); }
    Sparse& operator=(Sparse&&) noexcept = default;

    const ValueType& get() const { return value ? value->get() : empty(); }
    void set(ValueType newValue) {
        if (newValue.empty()) value.reset();
        else value = std::make_unique<Wire>(std::move(newValue));
    }

    friend bool operator==(const Sparse& a, const Sparse& b) { return a.get() == b.get(); }

    // An empty value read stays unallocated; writing an absent value writes
    // an empty one.
    template <class Io>
    void fields(Io& io) {
        if (value) return io(*value);
        Wire field;
        io(field);
        if (!field.get().empty()) value = std::make_unique<Wire>(std::move(field));
    }

private:
    static const ValueType& empty() {
        static const ValueType none;
        return none;
    }

    std::unique_ptr<Wire> value;
};

// Bounds on what a peer may announce. A received length or count above its
// bound (or below 0) is a failure of the stream, found before anything is
// allocated for it; the writer refuses to produce what the reader would
// refuse. No archive reaches them: texts are names, comments and user lists;
// a byte array is one workfile, which a 32-bit IDE process must hold several
// times over while it writes it; a list is one directory's archives, one
// archive's revisions or labels, or one server's projects.
struct WireLimits {
    static constexpr std::int32_t maxTextLength = 16 * 1024 * 1024;
    static constexpr std::int32_t maxByteArrayLength = 256 * 1024 * 1024;
    static constexpr std::int32_t maxElementCount = 1024 * 1024;
};
