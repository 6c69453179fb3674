#include "protocol/ByteWriter.h"

#include <string>

namespace {

// The reader refuses what is over these bounds, so the writer never sends it.
std::int32_t checkedLength(std::size_t length, std::int32_t limit, const char* what) {
    if (length > static_cast<std::size_t>(limit))
        throw std::length_error(std::string(what) + " (at most " + std::to_string(limit) + ")");
    return static_cast<std::int32_t>(length);
}

}  // namespace

template <class Output>
void BasicByteWriter<Output>::text(const std::string& value) {
    int32(checkedLength(value.size(), WireLimits::maxTextLength, "Text too long for the wire"));
    output.append(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
}

template <class Output>
std::int32_t BasicByteWriter<Output>::checkedCount(std::size_t count) {
    return checkedLength(count, WireLimits::maxElementCount, "Too many elements for the wire");
}

template <class Output>
void BasicByteWriter<Output>::operator()(const WireString& value) {
    text(value.get());
}

template <class Output>
void BasicByteWriter<Output>::operator()(const WireByteArray& value) {
    const auto& block = value.get();
    int32(checkedLength(block.size(), WireLimits::maxByteArrayLength, "Byte array too long for the wire"));
    output.append(block.data(), block.size());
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

template class BasicByteWriter<ByteBuffer>;
template class BasicByteWriter<ByteCount>;
