// The seam between the protocol and whatever carries its bytes: the
// provider's socket, the server's connection, or memory (tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of the incoming byte stream that is not the transport's own: a
// length or count out of bounds, or the end of an in-memory stream. The
// stream's position inside the message is then unknown, so its owner stops
// reading it, exactly as after a failed receive.
class WireStreamException : public std::runtime_error {
public:
    explicit WireStreamException(const std::string& text) : std::runtime_error(text) {}
};

class ByteSource {
public:
    // Delivers between 1 and capacity bytes (capacity > 0), blocking until
    // at least one is there; throws when the stream failed or ended.
    virtual std::size_t receiveSome(std::uint8_t* buffer, std::size_t capacity) = 0;

protected:
    ~ByteSource() = default;
};

class ByteSink {
public:
    // Hands over all the bytes or throws.
    virtual void sendAll(const std::uint8_t* data, std::size_t length) = 0;

protected:
    ~ByteSink() = default;
};

// A source over bytes held in memory; throws WireStreamException at their end.
class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const std::uint8_t* data, std::size_t length) : data(data), length(length) {}
    explicit MemoryByteSource(const std::vector<std::uint8_t>& bytes) : MemoryByteSource(bytes.data(), bytes.size()) {}

    std::size_t receiveSome(std::uint8_t* buffer, std::size_t capacity) override;
    bool atEnd() const { return position == length; }

private:
    const std::uint8_t* data;
    std::size_t length;
    std::size_t position = 0;
};
