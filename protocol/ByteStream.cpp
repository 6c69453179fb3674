/*
 * Serves reads from memory in pieces, remembering how far it got.
 */
#include "protocol/ByteStream.h"

#include <algorithm>
#include <cstring>

std::size_t MemoryByteSource::receiveSome(std::uint8_t* buffer, std::size_t capacity) {
    if (position == length) throw WireStreamException("End of the byte stream");
    // Capacity 4 with 10 bytes left gives 4, 4, then 2.
    std::size_t count = std::min(capacity, length - position);
    std::memcpy(buffer, data + position, count);
    position += count;
    return count;
}
