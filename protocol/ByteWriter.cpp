/*
 * Checks a size against its limit before narrowing it, so a huge one cannot wrap into range.
 */
#include "protocol/ByteWriter.h"

std::int32_t checkedWireLength(std::size_t length, std::int32_t limit, const char* what) {
    if (length > static_cast<std::size_t>(limit))
        throw std::length_error(std::string(what) + " (at most " + std::to_string(limit) + ")");
    return static_cast<std::int32_t>(length);
}
