// How scc-host writes values in its reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// As 0x followed by eight hexadecimal digits.
inline std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
    return text;
}

inline std::string quoted(const std::string& text) { return "\"" + text + "\""; }
