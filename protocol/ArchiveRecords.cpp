#include "protocol/ArchiveRecords.h"

namespace {

std::string numberText(std::int16_t major, std::int16_t minor) {
    std::string text = std::to_string(major);
    if (minor != -1) text += '.' + std::to_string(minor);
    return text;
}

template <class Element, class ToText>
std::string joined(const std::vector<Element>& elements, ToText toText) {
    std::string text;
    for (const Element& element : elements) {
        // Empty only before the first element, as numberText never returns an empty text.
        if (!text.empty()) text += '.';
        text += toText(element);
    }
    return text;
}

}  // namespace

std::string RevisionNumberElement::text() const { return numberText(majorNumber.get(), minorNumber.get()); }

std::string RevisionDescriptor::revisionString() const {
    return joined(elements, [](const RevisionNumberElement& element) { return element.text(); });
}

std::string LabelInfo::revisionString() const {
    return joined(pairs, [](const LabelNumberPair& pair) { return numberText(pair.majorNumber.get(), pair.minorNumber.get()); });
}

std::optional<std::string> RevisionHeader::author() const {
    int index = creatorIndex.get();
    if (index < 0) return std::nullopt;
    std::size_t start = 0;
    // For "ann,bob", index 1 moves start to 4 and yields "bob"; index 2 finds no second comma and
    // yields none.
    for (int element = 0; element < index; ++element) {
        start = modifierList.find(',', start);
        if (start == std::string::npos) return std::nullopt;
        ++start;
    }
    return modifierList.substr(start, modifierList.find(',', start) - start);
}
