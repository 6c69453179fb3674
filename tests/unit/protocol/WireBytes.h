// Byte vectors for the tests: literal hex as the protocol tables write it,
// and a raw builder that composes streams without the code under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// "05 00 | 0a": hex pairs; spaces and bars only separate.
inline Bytes hexBytes(std::string_view hex) {
    Bytes bytes;
    std::string pair;
    for (char c : hex) {
        if (c == ' ' || c == '|') continue;
        pair += c;
        // Digits are gathered two at a time wherever the separators fall, so "0D 0A" and "0D0A"
        // both give two bytes. std::stoul throws on a pair that is no number.
        if (pair.size() == 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
            pair.clear();
        }
    }
    return bytes;
}

// The tests compare this text instead of the vectors, so that a mismatch prints as readable bytes:
// 5 and 10 become "05 0A".
inline std::string hexText(const Bytes& bytes) {
    std::string text;
    // Two digits, the space and the terminating null fill it exactly.
    char pair[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", byte);
        text += pair;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

class RawBytes {
public:
    RawBytes& int32(std::int32_t value) {
        // Lowest byte first: 10010 is 0x271A and gives 1A 27 00 00. The unsigned cast makes -1
        // four FF bytes.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(std::uint32_t(value) >> shift));
        return *this;
    }
    RawBytes& int16(std::int16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(std::uint16_t(value) >> 8));
        return *this;
    }
    RawBytes& byte(std::uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    // A length in bytes, then the characters with no terminator: "srv" is 03 00 00 00 73 72 76,
    // and an empty text is four zero bytes.
    RawBytes& text(std::string_view value) {
        int32(static_cast<std::int32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    RawBytes& texts(int count, std::string_view value) {
        while (count-- > 0) text(value);
        return *this;
    }
    // Texts in the order given.
    RawBytes& texts(std::initializer_list<std::string_view> values) {
        for (std::string_view value : values) text(value);
        return *this;
    }
    RawBytes& shorts(int count, std::int16_t value) {
        while (count-- > 0) int16(value);
        return *this;
    }
    RawBytes& append(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // Lets a finished chain stand wherever Bytes are expected, such as in append or a table row.
    operator Bytes() const { return bytes; }

private:
    Bytes bytes;
};
