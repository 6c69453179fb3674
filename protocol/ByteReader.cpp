/*
 * Refills the reader's buffer and decodes the values that may not lie in it whole. The bytes from
 * position up to end are received but not yet read; fill alone receives more, and block and pour
 * use up what is buffered before they call it. A refused length or an ended stream throws
 * WireStreamException.
 */
#include "protocol/ByteReader.h"

#include "protocol/ArchiveRecords.h"

#include <cstring>

ByteReader::ByteReader(ByteSource& source, LabelSink* labelSink)
    : source(source), labelSink(labelSink), buffer(new std::uint8_t[bufferSize]) {}

void ByteReader::refuse(std::int32_t length, const char* what) {
    if (length < 0) throw WireStreamException(std::string("Negative ") + what + " received");
    throw WireStreamException(std::string(what) + " above its limit received");
}

// Moves the unread bytes to the front so that a split value becomes contiguous: with 3 bytes left
// and 4 needed, at least 1 more is received behind them. needed must not exceed bufferSize, and
// earlier pointers to unread bytes no longer hold.
void ByteReader::fill(std::size_t needed) {
    std::memmove(buffer.get(), buffer.get() + position, end - position);
    end -= position;
    position = 0;
    while (end < needed) {
        std::size_t received = source.receiveSome(buffer.get() + end, bufferSize - end);
        if (received == 0) throw WireStreamException("End of the byte stream");
        end += received;
    }
}

// Takes exactly length bytes into a block of that capacity, filled as they arrive.
template <class Block>
void ByteReader::block(Block& out, std::size_t length) {
    using Byte = typename Block::value_type;
    // Stays valid across fill, which moves bytes within the buffer but never replaces it.
    const auto* start = reinterpret_cast<const Byte*>(buffer.get());
    out.clear();
    out.reserve(length);
    while (out.size() < length) {
        if (end == position) fill(1);
        std::size_t take = std::min(end - position, length - out.size());
        out.insert(out.end(), start + position, start + position + take);
        position += take;
    }
}

std::string ByteReader::textInPieces(std::size_t length) {
    std::string value;
    block(value, length);
    // Cut only after the full length is consumed, so the next field starts at the right byte.
    if (auto zero = value.find('\0'); zero != std::string::npos) value.erase(zero);
    return value;
}

std::map<std::string, std::string> ByteReader::table(std::size_t count) {
    std::map<std::string, std::string> entries;
    while (count-- > 0) {
        // Read in its own statement, because the order of evaluating two arguments is unspecified.
        // A repeated key keeps its last value.
        std::string key = text();
        entries.insert_or_assign(std::move(key), text());
    }
    return entries;
}

std::vector<std::uint8_t> ByteReader::bytesInPieces(std::size_t length) {
    std::vector<std::uint8_t> bytes;
    block(bytes, length);
    return bytes;
}

void ByteReader::pour(ByteArraySink& sink, std::size_t length) {
    while (length > 0) {
        if (end == position) fill(1);
        std::size_t take = std::min(end - position, length);
        sink.append(buffer.get() + position, take);
        position += take;
        length -= take;
    }
}

void ByteReader::operator()(WireStringList& value) {
    // Decoded into a local first, so a failure midway leaves value as it was.
    WireStringList::ValueType texts;
    list(texts);
    value.set(std::move(texts));
}

void ByteReader::operator()(WireStringMapList& value) {
    WireStringMapList::ValueType tables;
    list(tables);
    value.set(std::move(tables));
}

void ByteReader::operator()(LabelInfo& label) {
    label.fields(*this);
    if (labelSink) labelSink->addLabel(label.labelString.get());
}
