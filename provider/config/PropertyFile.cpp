/*
 * Parses a properties file once into a map of raw values and unescapes a value only when it is
 * asked for. Values stay raw because the same text reads differently as plain text and as a path,
 * and only the caller knows which it is.
 */
#include "provider/config/PropertyFile.h"

#include "platform/files.h"
#include "platform/properties.h"
#include "provider/config/Log.h"

#include <cctype>
#include <climits>

// The name is copied into the other constructor, not moved, because readFile needs it too and the
// order of the two arguments is not fixed.
PropertyFile::PropertyFile(std::string name, Log& log)
    : PropertyFile(name, platform::files::readFile(name).value_or(std::string())) {
    for (int line : unreadable) log.logMessage(platform::properties::unreadableLineText(fileName, line));
}

PropertyFile::PropertyFile(std::string name, std::string_view contents) : fileName(std::move(name)) {
    platform::properties::Contents read = platform::properties::parse(contents);
    // When a key occurs twice, the later entry wins.
    for (platform::properties::Entry& entry : read.entries) rawValues[std::move(entry.key)] = std::move(entry.rawValue);
    unreadable = std::move(read.unreadableLines);
}

std::string PropertyFile::getProperty(const std::string& key) const {
    auto found = rawValues.find(key);
    return found == rawValues.end() ? std::string() : platform::properties::unescapeText(found->second);
}

std::string PropertyFile::getPath(const std::string& key) const {
    auto found = rawValues.find(key);
    return found == rawValues.end() ? std::string() : platform::properties::unescapePath(found->second);
}

std::vector<std::string> PropertyFile::keys() const {
    std::vector<std::string> all;
    all.reserve(rawValues.size());
    for (const auto& entry : rawValues) all.push_back(entry.first);
    return all;
}

int parseDecimalInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + (text[i] - '0');
        // Stopping here keeps long digit strings from overflowing: "99999999999" ends at
        // 9999999999 and gives INT_MAX. The limit is one above INT_MAX so that "-2147483648"
        // passes whole and becomes INT_MIN.
        if (number > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) number = -number;
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}
