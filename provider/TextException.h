// The provider's failure inside one operation: its text is the message that
// is logged (and sometimes shown) unchanged.
#pragma once

#include <stdexcept>
#include <string>

class TextException : public std::runtime_error {
public:
    explicit TextException(const std::string& text) : std::runtime_error(text) {}
    std::string text() const { return what(); }
};
