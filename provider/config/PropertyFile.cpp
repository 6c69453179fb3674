#include "provider/config/PropertyFile.h"

#include "platform/files.h"

#include <cctype>
#include <climits>

namespace {

// "\n" and "\r" stand for LF and CR; a backslash before any other character
// stands for that character; a trailing lone backslash is dropped.
std::string unescape(std::string_view line) {
    std::string text;
    text.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i == line.size()) break;
        c = line[i];
        text += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return text;
}

}  // namespace

PropertyFile::PropertyFile(std::string name)
    : PropertyFile(name, platform::files::readFile(name).value_or(std::string())) {}

PropertyFile::PropertyFile(std::string name, std::string_view contents) : fileName(std::move(name)) {
    std::string_view rest = contents;
    while (!rest.empty()) {
        std::size_t length = rest.find('\n');
        length = length == std::string_view::npos ? rest.size() : length + 1;
        if (length > maxLineLength) length = maxLineLength;
        readLine(rest.substr(0, length));
        rest.remove_prefix(length);
    }
}

// Only a '#' in the first column makes a comment. Escapes are undone before
// the '=' is looked for, so an escaped '=' separates too.
void PropertyFile::readLine(std::string_view line) {
    if (line.front() == '#') return;
    std::string text = unescape(line);
    std::size_t equals = text.find('=');
    if (equals == std::string::npos) return;
    std::string value = text.substr(equals + 1);
    std::size_t cr = value.rfind('\r');
    if (cr != std::string::npos) value.erase(cr);
    properties[text.substr(0, equals)] = std::move(value);
}

std::string PropertyFile::getProperty(const std::string& key) const {
    auto found = properties.find(key);
    return found == properties.end() ? std::string() : found->second;
}

int parseDecimalInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + (text[i] - '0');
        if (number > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) number = -number;
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}
